#pragma once
// StreetviewRecommendViewController: the street-view recommendations. The configuration's
// advertising words and slogan, a header with the first topic's picture (a tap opens the topic
// page), then one section per recommended city with one row per scenic spot (its picture, name,
// city and a "new" badge). Choosing a spot hands it to the delegate, which opens street view;
// the help button opens the help page. It follows configuration and picture changes through
// "GVStreetviewRecommendSourceChanged" and keeps its scroll position across the pages it opens.
//
// Main thread only.
#include <memory>
#include <string>

#include "platform/foundation/notification_center.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/view_controller.hpp"
#include "streetview/screens/json_streetview_poi_info.hpp"
#include "widgets/gv_navigation_bar.hpp"

class StreetviewRecommendViewController;

class StreetviewRecommendViewControllerDelegate {
 public:
  virtual ~StreetviewRecommendViewControllerDelegate() = default;
  // The chosen spot, or null when the user leaves the list.
  virtual void streetviewRecommendControllerDidFinishWithPOI(StreetviewRecommendViewController& controller,
                                                             std::shared_ptr<JsonStreetviewPOIInfo> poi) = 0;
};

class StreetviewRecommendViewController : public platform::ViewController,
                                          public platform::TableViewDataSource,
                                          public platform::TableViewDelegate {
 public:
  static constexpr double kRowHeight = 88;
  static constexpr int kFrameTag = 10086;
  static constexpr int kNameTag = 1;
  static constexpr int kCityTag = 2;
  static constexpr int kPictureTag = 102;
  static constexpr int kNewBadgeTag = 3;
  static constexpr const char* kCellIdentifier = "streetviewRecommendCell";

  StreetviewRecommendViewController() : platform::ViewController("StreetviewRecommendViewLayout") {}
  ~StreetviewRecommendViewController() override;

  void setDelegate(std::weak_ptr<StreetviewRecommendViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;

  int numberOfSectionsInTableView(platform::TableView& tableView) override;
  int tableViewNumberOfRowsInSection(platform::TableView& tableView, int section) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& tableView,
                                                                          const platform::IndexPath& indexPath) override;
  std::optional<std::string> tableViewTitleForHeaderInSection(platform::TableView& tableView, int section) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override { return kRowHeight; }
  void tableViewDidSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;

  void handleBackButton();
  void handleHelpButton();
  void handleTopicButton();
  void configTopic();
  void handleConfigChanged(const std::any& object);

  platform::TableView* tableView() const { return tableView_.get(); }
  platform::Label* adWordsLabel() const { return adWordsLabel_.get(); }
  platform::Label* sloganLabel() const { return sloganLabel_.get(); }
  platform::View* topicView() const { return topicView_.get(); }
  platform::Button* topicImageView() const { return topicImageView_.get(); }
  platform::Label* topicTitle() const { return topicTitle_.get(); }
  platform::Button* helpButton() const { return helpButton_.get(); }
  int reloadCount() const { return reloads_; }

 private:
  void refreshWords();
  void rememberOffset();

  std::weak_ptr<StreetviewRecommendViewControllerDelegate> delegate_;
  std::shared_ptr<GVNavigationBar> navigationBar_;
  std::shared_ptr<platform::TableView> tableView_;
  std::shared_ptr<platform::View> headerView_;
  std::shared_ptr<platform::ImageView> adBannerView_;
  std::shared_ptr<platform::Label> adWordsLabel_;
  std::shared_ptr<platform::Label> sloganLabel_;
  std::shared_ptr<platform::View> topicView_;
  std::shared_ptr<platform::Button> topicImageView_;
  std::shared_ptr<platform::Label> topicTitle_;
  std::shared_ptr<platform::Button> helpButton_;
  platform::Point contentOffsetOld_;
  int reloads_ = 0;
  platform::ObserverToken configChanged_;
};
