#pragma once
// POIDetailCardController: the detail of one place under its mini card's head. A table of fixed
// sections (the address with the action buttons, the phone, the street-view thumbnail, the deals,
// the introduction, the best comment with the way to the comments screen) followed by the rows
// the place's detail kind adds (the lines of a stop, a station's exits). Only the card of the
// selected mini card builds its rows and asks the servers: the place's detail (command 213,
// "qt=dt") and the thumbnail (command 240, "mmthumb"), both concurrent in the shared pool, kept in
// the shared GVCache under "uid_name_svx_svy" and "vurnstreetsvid_<svid>" (a PlaceCardPending
// placeholder while a request runs, removed when it fails, so the next build asks again).
//
// Missing fields leave their rows out; an answer for a place the card no longer shows is dropped.
// The share button shows only when a share picker is plugged in (PlaceCardServices).
//
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "core/gv_connection_pool.hpp"
#include "core/gv_scoped_requester.hpp"
#include "core/place/json_poi_info.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/ui/action_sheet.hpp"
#include "platform/ui/alert_view.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/view_controller.hpp"
#include "search/poi_detail.hpp"
#include "widgets/gv_pic_text_view.hpp"

class POIMiniCardViewController;

inline constexpr int32_t kPlaceDetailCommand = 213;
inline constexpr int32_t kPlaceThumbnailCommand = 240;
// Set when car navigation starts from a place card; the main screen clears it when guidance ends.
inline constexpr std::string_view kRouteNavigationFromPoiDetail = "kRouteNavigationFromPoiDetail";

class POIDetailCardController : public platform::ViewController, public GVConnectionItemDelegate {
 public:
  static constexpr double kPhoneRowHeight = 68;
  static constexpr double kTextRowHeight = 64;
  static constexpr int kStreetViewImageTag = 100;
  static constexpr int kStreetViewButtonTag = 15;
  static constexpr int kRemoveFavoriteAlertTag = 2;
  static constexpr const char* kRemoveFavoriteQuestion = "确认删除该收藏点？";

  POIDetailCardController();
  ~POIDetailCardController() override;

  void viewDidLoad() override;

  const std::shared_ptr<JsonPOIInfo>& poi() const { return poi_; }
  bool isFocusPOIDetailCard() const { return isFocusPOIDetailCard_; }
  void setPOI(std::shared_ptr<JsonPOIInfo> place, bool focus);
  void setMiniCardViewController(POIMiniCardViewController* card) { miniCardViewController_ = card; }
  void updateUI();

  // The cache keys.
  static std::string detailKey(const JsonPOIInfo& place);
  static std::string thumbnailKey(const std::string& svid);
  // The phone row's text: the field, or only its first two numbers when it holds three or more.
  static std::string phoneDisplayText(const std::string& phone);
  // The numbers a phone tap offers: split at ";" and ","; one part is dialled at once.
  static std::vector<std::string> phoneChoices(const std::string& phone);
  // The dialled text of one number: "0551-1234" → "05511234", "0551-1234-56" → "05511234,56".
  static std::string dialText(const std::string& number);

  // The table as built: its fixed sections (cells), and where the kind's section sits (-1: none).
  const std::vector<std::vector<std::shared_ptr<platform::TableViewCell>>>& sections() const { return sections_; }
  int fixSectionIndex() const { return fixSectionIndex_; }
  const std::shared_ptr<POIDetail>& detailSource() const { return detailSource_; }
  platform::TableView* poiInfoTable() const { return poiInfoTable_.get(); }
  platform::TableViewCell* fixedCell() const { return fixedCell_.get(); }
  platform::TableViewCell* phoneCell() const { return phoneCell_.get(); }
  platform::TableViewCell* streetviewCell() const { return streetviewCell_.get(); }
  platform::TableViewCell* discountCell() const { return discountCell_.get(); }
  platform::TableViewCell* detailCell() const { return detailCell_.get(); }
  platform::TableViewCell* recommendCommentTableViewCell() const { return recommendCommentCell_.get(); }
  platform::TableViewCell* moreCommentsTableViewCell() const { return moreCommentsCell_.get(); }
  platform::Button* buttonRoute() const { return buttonRoute_.get(); }
  platform::Button* buttonNavigation() const { return buttonNavigation_.get(); }
  platform::Button* favorateButton() const { return favorateButton_.get(); }
  platform::Button* buttonShare() const { return buttonShare_.get(); }
  platform::Button* myLocationCollectButton() const { return myLocationCollectButton_.get(); }
  platform::Button* myLocationSharedButton() const { return myLocationSharedButton_.get(); }
  GVPicTextView* addressView() const { return addressView_.get(); }
  void setAddressViewHidden(bool hidden);
  void setTableScrollEnabled(bool enabled);

  // Actions.
  void handleRoute();
  void handleNavigation();
  // The star: opens the add screen, or asks before removing a favourite.
  void handleFav();
  void confirmFavoriteRemoval();
  // The add screen is done: the star redrawn, the screen popped.
  void favoriteAddToFinished();
  // The star's image for the place, and its redraw on the visible star button.
  std::string favoriteIconName() const;
  void updateCollectButtonState();
  const std::shared_ptr<platform::AlertView>& favoriteAlert() const { return favoriteAlert_; }
  void handleShare();
  void handleStreetView();
  void makePhoneCallButtonEvent();
  void makePhoneCall(const std::string& phone);
  void callPhone(const std::string& number);
  void commentButtonEvent();
  void detailButtonEvent();
  void discountButtonEvent();
  void handleMapPictureButton();
  void tableDidSelectRow(int section, int row);
  // A line button inside a stop's row (its cell tagged 1000 plus the line's index).
  void detailBusStopClickEvent(int line);

  // GVConnectionItemDelegate
  void connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) override;
  void connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>& item,
                                      const platform::Error& error) override;

 private:
  class Table;
  friend class Table;
  void buildViews();
  void clearDelegates();
  void pushScreen(const std::shared_ptr<platform::ViewController>& screen);
  void openWebPage(const std::string& page);
  void backToMap(bool returned);
  platform::NavigationController* presentingContext() const;
  int rowCount(int section) const;
  std::shared_ptr<platform::TableViewCell> cellAt(int section, int row);
  double heightAt(int section, int row);

  std::shared_ptr<JsonPOIInfo> poi_;
  bool isFocusPOIDetailCard_ = false;
  std::shared_ptr<POIDetail> detailSource_;
  std::vector<std::vector<std::shared_ptr<platform::TableViewCell>>> sections_;
  int fixSectionIndex_ = -1;
  POIMiniCardViewController* miniCardViewController_ = nullptr;

  std::shared_ptr<Table> table_;
  std::shared_ptr<platform::TableView> poiInfoTable_;
  std::shared_ptr<platform::TableViewCell> fixedCell_;
  std::shared_ptr<GVPicTextView> addressView_;
  std::shared_ptr<platform::View> fixedContainerCell_;
  std::shared_ptr<platform::Button> buttonRoute_, buttonNavigation_, favorateButton_, buttonShare_;
  std::shared_ptr<platform::Button> myLocationCollectButton_, myLocationSharedButton_;
  std::shared_ptr<platform::TableViewCell> phoneCell_;
  std::shared_ptr<platform::Label> poiDetailPhoneNum_;
  std::shared_ptr<platform::TableViewCell> streetviewCell_;
  std::shared_ptr<platform::TableViewCell> discountCell_;
  std::shared_ptr<platform::TableViewCell> detailCell_;
  std::shared_ptr<platform::TableViewCell> commentCell_;
  std::shared_ptr<platform::TableViewCell> recommendCommentCell_;
  std::shared_ptr<platform::TableViewCell> moreCommentsCell_;
  std::shared_ptr<platform::ActionSheet> phoneSheet_;
  std::shared_ptr<platform::ActionSheetDelegate> phoneSheetDelegate_;
  std::shared_ptr<platform::AlertView> favoriteAlert_;
  std::shared_ptr<platform::AlertViewDelegate> favoriteAlertDelegate_;
  GVScopedRequester requester_{this};
  std::vector<platform::ObserverToken> observers_;
};
