#pragma once
// LocationShareMeetCardVC: the card that tells the user and the friend of a sharing session that
// they met: the rank of the meeting, its time ("yyyy年MM月dd日HH时mm分"), "我和<friend>", the place
// ("相遇在北纬%.2f˚东经%.2f˚") and how far apart they were when the share began ("曾经相距%d米").
// Showing the data of a meet answer marks its session (no more meet requests for it) and writes the
// sessions file.
//
// Buttons: close (posts GVLocationShareGetMeetCardNotification without object: the main screen
// removes the card), save to the album (a picture of the card into platform::PhotoAlbum, then an
// alert that says whether it was saved) and share, which hands the text and a picture of the card
// to the sharer the application plugs in (setSharer); without one the share button is hidden.
//
// The main screen makes the view as large as its own and adds it over the map; the card sits in
// the middle of the application frame. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "account/locshare/location_share_data_manager.hpp"
#include "platform/graphics/image.hpp"
#include "platform/ui/alert_view.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/view_controller.hpp"

class LocationShareMeetCardVC : public platform::ViewController {
 public:
  static constexpr double kCardWidth = 280;
  static constexpr double kCardHeight = 320;
  static constexpr double kRankRowWidth = 320;
  static constexpr const char* kShareText = "刚用了@Corvath地图的实时位置共享，Corvath地图让我们靠近彼此";

  // The share picker's side: the text and a picture of the card.
  using Sharer = std::function<void(const std::string& text, platform::ImageRef picture)>;
  static void setSharer(Sharer sharer);

  explicit LocationShareMeetCardVC(std::shared_ptr<LocationShareDataManager> manager = nullptr);

  void loadView() override;
  void viewWillAppear(bool animated) override;

  // A meet answer ({"detail": {"rank", "meet_time", "session_id", "meet_x", "meet_y",
  // "meet_distance"}}).
  void setData(const platform::Value& reply);
  // Centres the card (and its close button) vertically in the application frame.
  void changeRect();

  void close();
  void shareToMicroBlog();
  void saveToAlbum();
  // A picture of the card at its size.
  platform::ImageRef cardPicture() const;

  platform::View* bgView() const { return bg_view_.get(); }
  platform::View* wordTotal() const { return word_total_.get(); }
  // The rank row's pictures, left to right: the opening word, one digit each, the closing word.
  const std::vector<std::shared_ptr<platform::ImageView>>& rankPieces() const { return rankPieces_; }
  // The picture names asked for, in that order.
  const std::vector<std::string>& rankImageNames() const { return rankImageNames_; }
  // What the row reads, "第12次相遇".
  std::string rankText() const;
  platform::Button* btnClose() const { return btnClose_.get(); }
  platform::Label* lable1time() const { return lable1time_.get(); }
  platform::Label* lable2meAndFriend() const { return lable2meAndFriend_.get(); }
  platform::Label* lable3location() const { return lable3location_.get(); }
  platform::Label* lable4beforeTime() const { return lable4beforeTime_.get(); }
  platform::Button* btnShareToMicroBlog() const { return btnShareToMicroBlog_.get(); }
  platform::Button* btnSaveToAlbum() const { return btnSaveToAlbum_.get(); }
  const std::shared_ptr<platform::AlertView>& lastAlert() const { return lastAlert_; }

 private:
  std::shared_ptr<platform::Label> label(double y, double height, double fontSize);
  void layoutButtons();

  std::shared_ptr<LocationShareDataManager> manager_;
  std::shared_ptr<platform::View> bg_view_, word_total_;
  std::vector<std::shared_ptr<platform::ImageView>> rankPieces_;
  std::vector<std::string> rankImageNames_;
  std::string rankText_;
  std::shared_ptr<platform::Button> btnClose_, btnShareToMicroBlog_, btnSaveToAlbum_;
  std::shared_ptr<platform::Label> lable1time_, lable2meAndFriend_, lable3location_, lable4beforeTime_;
  std::shared_ptr<platform::AlertView> lastAlert_;
};
