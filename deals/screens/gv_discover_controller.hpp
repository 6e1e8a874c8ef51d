#pragma once
// GVDiscoverController: the page "发现" of the main screen's discover tab (or pushed with a back
// button). Five rows in four sections: places nearby (the nearby page around the centre), the
// group-buy deals near the user, coupons (a coupon search around the centre, shown as a list or
// on the map), the street-view recommendations and taxi hailing; the last four carry a "new" mark
// driven by the badge chains.
//
// The centre is the place given (setCenterPOI) or, when none was, the user's position (the map's
// centre before the first fix) at the moment a row needs it.
//
// Seams: the badge chains belong to the application shell, the street-view recommendations and
// the taxi mode to their features; the launch plugs each in (setBadgeChain,
// setStreetViewRecommendBuilder, setTaxiModeStarter). A row whose feature is not plugged in logs
// that it is not in this build.
//
// Main thread only.
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "core/place/json_poi_info.hpp"
#include "deals/manager/gv_tuan_data_manager.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/ui/alert_view.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/view_controller.hpp"
#include "search/nearby/gv_near_by_main_page_view_controller.hpp"
#include "search/poi_search_data_manager.hpp"
#include "widgets/gv_cancellable_toast_view.hpp"
#include "widgets/gv_navigation_bar.hpp"

// No object: the search-around map was left by its back button for a screen other than the
// result list; the main screen posts it and the discover page observes it.
inline constexpr std::string_view GVHandleBackFromCircumMapNotification = "GVHandleBackFromCircumMapNotification";

class GVDiscoverController : public platform::ViewController,
                             public platform::TableViewDataSource,
                             public platform::TableViewDelegate,
                             public GVTuanDataManagerDelegate,
                             public POISearchDataManagerDelegate,
                             public GVCancellableToastViewDelegate,
                             public GVNearbyJumpSource {
 public:
  enum class Row { Nearby, GroupOn, Coupon, StreetView, Taxi };
  static constexpr int kBadgeViewTag = 106;
  static constexpr int kStreetViewBadge = 7;
  static constexpr int kCouponBadge = 8;
  static constexpr int kTaxiBadge = 9;
  static constexpr int kGroupOnBadge = 11;
  static inline const char* const kSearchingText = "正在搜索…";
  static constexpr uint32_t kCouponsOnly = 4;

  // The badge chains: whether a mark is hidden, and the tap that clears it and the ones after it.
  struct BadgeChain {
    std::function<bool(int badgeId)> hiddenForBadge;
    std::function<void(int badgeId)> tapOnBadge;
  };
  static void setBadgeChain(BadgeChain chain);
  // The street-view recommendations screen, pushed by the page (null: nothing to show).
  using StreetViewRecommendBuilder = std::function<std::shared_ptr<platform::ViewController>(GVDiscoverController& page)>;
  static void setStreetViewRecommendBuilder(StreetViewRecommendBuilder builder);
  // Called once the stack went behind the map and the taxi-mode notification was posted.
  using TaxiModeStarter = std::function<void()>;
  static void setTaxiModeStarter(TaxiModeStarter starter);

  static std::shared_ptr<GVDiscoverController> create(
      std::shared_ptr<GVTuanDataManager> manager = GVTuanDataManager::getInstance(),
      std::shared_ptr<POISearchDataManager> search = nullptr);
  GVDiscoverController(std::shared_ptr<GVTuanDataManager> manager, std::shared_ptr<POISearchDataManager> search);
  ~GVDiscoverController() override;

  // A tab page has no back button.
  void doDisableBackButton() { disableBackButton_ = true; }
  void setCenterPOI(std::shared_ptr<JsonPOIInfo> centre) { centerPOI_ = std::move(centre); }
  // The centre given, else the current one.
  std::shared_ptr<JsonPOIInfo> centerPOI() const;

  void viewDidLoad() override;
  int numberOfSectionsInTableView(platform::TableView& tableView) override;
  int tableViewNumberOfRowsInSection(platform::TableView& tableView, int section) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& tableView,
                                                                          const platform::IndexPath& indexPath) override;
  void tableViewDidSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
  static Row rowAt(const platform::IndexPath& indexPath);
  static platform::IndexPath indexPathOf(Row row);

  // The rows.
  void showCircumView();
  void showGroupOnView();
  void showCouponView();
  void showStreetView();
  void showCallTaxiView();
  void pushMapView();
  // The nearby page was left: the page listens again.
  void jumpingBack() override;
  void updateBadgeVisibility();

  // GVTuanDataManagerDelegate
  void tuanDataManagerDidFinishReqDealsWithResult(GVTuanDataManager& manager, int result) override;
  void tuanDataManagerDidFailWithError(GVTuanDataManager& manager, const platform::Error& error) override;
  void tuanDataManagerLocationChangeWithResult(GVTuanDataManager& manager, int result) override;
  // POISearchDataManagerDelegate (the coupon search)
  void dataManagerDidFinishResult(POISearchDataManager& manager, const std::any& result) override;
  void dataManagerDidFailWithError(POISearchDataManager& manager, const std::optional<platform::Error>& error) override;
  void handleShowMapAroundSearch();
  void handleBackFromCircumMap();
  void toastViewDidClickCancelButton(GVCancellableToastView& toast) override;
  // A tab switch: the page stops hearing the place search and the toast goes.
  void cancel();
  void handleBackButton();

  platform::TableView* tableView() const { return tableView_.get(); }
  GVCancellableToastView* toastView() const { return toastView_.get(); }
  const std::shared_ptr<platform::AlertView>& lastAlert() const { return lastAlert_; }
  bool isObserving() const { return !observers_.empty(); }
  // The "new" mark of a badged row, once its cell was made.
  platform::View* badgeView(Row row) const;

  // Listens for the badge chains and the place results (create does it; a subclass made
  // otherwise calls it once made).
  void registerNotification();

 private:
  POISearchDataManager& search() const;
  void showToast();
  void hideToast();
  void showAlert(const char* message);
  void tapOnBadge(int badgeId);
  platform::NavigationController* navigation();
  std::shared_ptr<GVDiscoverController> self();

  std::shared_ptr<GVTuanDataManager> manager_;
  std::shared_ptr<POISearchDataManager> search_;
  std::shared_ptr<JsonPOIInfo> centerPOI_;
  bool disableBackButton_ = false;
  std::shared_ptr<GVNavigationBar> navigationBar_;
  std::shared_ptr<platform::TableView> tableView_;
  std::shared_ptr<GVCancellableToastView> toastView_;
  std::shared_ptr<platform::AlertView> lastAlert_;
  std::vector<std::shared_ptr<platform::TableViewCell>> cells_;
  std::vector<platform::ObserverToken> observers_;
  platform::ObserverToken backFromMapObserver_;
};
