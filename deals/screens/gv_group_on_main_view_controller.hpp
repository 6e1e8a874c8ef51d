/*
 * Makes one object both the screen and the listener of its table, refresh header, filter lists,
 * web browser and data manager, so their events meet on one set of members. The deals stay in
 * manager_; the members here are views, filter entries and flags that say what is under way.
 * reloading_ and isLoadingMore_ are separate flags, and the refresh header reads the first of them
 * through a delegate call. Views and manager are held by shared_ptr, while the view accessors lend
 * raw pointers that own nothing.
 */
#pragma once
// GVGroupOnMainViewController: the group-buy screen. Deals near the user in the current city, ten
// a page, under a bar of three filters (district with its business areas, category with its
// subcategories, sort order), with pull-to-refresh and paging as the list scrolls. The data
// manager keeps the deals, lists, filters and position; this screen shows them, answers every
// manager callback and shows errors in the group-buy toast. A deal opens in the web browser.
//
// Opened by the discover page once the first deals reply arrived: setDealResult with the reply's
// result, the back button "返回", then pushed. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "deals/manager/gv_tuan_data_manager.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/view_controller.hpp"
#include "widgets/gv_filter_list_view.hpp"
#include "widgets/gv_navigation_bar.hpp"
#include "widgets/gv_refresh_table_header_view.hpp"
#include "widgets/gv_web_browser.hpp"

// The delegate calls pass the object they come from. One pair of handlers, didSelectAtIndex and
// cancelSelect, serves three filter lists, so the list argument is what tells which filter was
// used.
class GVGroupOnMainViewController : public platform::ViewController,
                                    public platform::TableViewDataSource,
                                    public platform::TableViewDelegate,
                                    public RefreshTableHeaderDelegate,
                                    public GVWebBrowserDelegate,
                                    public GVTuanDataManagerDelegate,
                                    public GVFilterListViewDelegate {
 public:
  static constexpr double kRowHeight = 97;
  static constexpr double kFilterBarTop = 48;
  static constexpr double kHeaderHeight = 90;
  static constexpr double kPagingMargin = 44;
  static constexpr double kErrorDelaySeconds = 0.6;
  // Counts up to the start of the slide back. GVTuanErrorToastView takes its toast away one second
  // after that, so a toast given 3.0 seconds is gone at 4.0.
  static constexpr double kToastSeconds = 3.0;
  // Tells the user that the network connection failed and to check the network settings or try
  // later; kLocationFailureText says the same of positioning.
  static inline const char* const kNetworkFailureText = "网络连接失败，请检查网络设置或稍后再试";
  static inline const char* const kLocationFailureText = "定位失败，请检查定位设置或稍后再试";
  // Says that the city has no group-buy goods for now, whereas kNoMatchText says that nothing fits
  // what the user asked for, so the two are not interchangeable.
  static inline const char* const kNoDealsText = "抱歉，目前城市暂时没有相关团购商品";
  static inline const char* const kNoMatchText = "未找到符合您要求的商品";

  // manager: the data manager (the process's one by default).
  static std::shared_ptr<GVGroupOnMainViewController> create(
      std::shared_ptr<GVTuanDataManager> manager = GVTuanDataManager::getInstance());
  // Takes a share in the manager. Prefer create() to a plain object: self() returns a shared_ptr
  // to the screen, which needs a shared owner to exist already.
  explicit GVGroupOnMainViewController(std::shared_ptr<GVTuanDataManager> manager);
  ~GVGroupOnMainViewController() override;

  // The first deals reply's result (0: deals arrived).
  void setDealResult(std::optional<int> result);
  // Only stores the text and does not touch navigationBar_, so a name set after the bar has been
  // built does not reach it from here.
  void setBackButtonName(std::string name) { backButtonName_ = std::move(name); }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void willAnimateRotationToInterfaceOrientation(platform::InterfaceOrientation orientation,
                                                 double durationSeconds) override;
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;

  // Filter bar (from its layout) and buttons.
  void connectFilterBar(std::shared_ptr<platform::View> bar, std::shared_ptr<platform::Button> region,
                        std::shared_ptr<platform::Button> category, std::shared_ptr<platform::Button> sort);
  // The district filter goes by "distance" in these names and by "region" in connectFilterBar and
  // regionItems.
  void handleDistanceButton();
  void handleCategoryButton();
  void handleSortingButton();
  void handleBackButton();
  void updateFilterButtonState();
  void setViewlayout();
  void layoutViewForOrientation();

  // Table.
  int tableViewNumberOfRowsInSection(platform::TableView& tableView, int section) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& tableView,
                                                                          const platform::IndexPath& indexPath) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView& tableView,
                                                         const platform::IndexPath& indexPath) override;
  void tableViewDidSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
  void scrollViewDidScroll(platform::ScrollView& scrollView) override;
  void scrollViewWillBeginDragging(platform::ScrollView& scrollView) override;
  void scrollViewWillBeginDecelerating(platform::ScrollView& scrollView) override;
  void scrollViewDidEndDraggingWillDecelerate(platform::ScrollView& scrollView, bool decelerate) override;

  // Pull-to-refresh.
  void refreshTableHeaderDidTriggerRefresh(GVRefreshTableHeaderView& header) override;
  // Answers from reloading_ alone: isLoadingMore_ is not consulted, so the header does not learn
  // of a further page being loaded.
  bool refreshTableHeaderDataSourceIsLoading(GVRefreshTableHeaderView& header) override { return reloading_; }

  // Web browser.
  void didClickLeftButton(GVWebBrowser& browser) override;

  // Data manager.
  void tuanDataManagerDidFinishReqDealsWithResult(GVTuanDataManager& manager, int result) override;
  void tuanDataManagerDidFailWithError(GVTuanDataManager& manager, const platform::Error& error) override;
  void tuanDataManagerLocationChangeWithResult(GVTuanDataManager& manager, int result) override;
  // True because tuanDataManagerDidFinishReqFilterWithCmd is overridden below. C++ gives a caller
  // no direct way to ask an object that at run time, so the two must change together.
  bool respondsToFilterCallback() const override { return true; }
  void tuanDataManagerDidFinishReqFilterWithCmd(GVTuanDataManager& manager, int kind, int result) override;
  void tuanDataManagerDeleteRowsFrom(GVTuanDataManager& manager, int from, int to) override;
  void tuanDataManagerInsertRowsFrom(GVTuanDataManager& manager, int from, int to) override;

  // Filter lists.
  void didSelectAtIndex(GVFilterListView& list, int32_t l1, int32_t l2) override;
  void cancelSelect(GVFilterListView& list) override;

  // Notifications.
  void handleItemIconUploaded(const platform::Value& row);
  void handleReachabilityStatusChanged(bool reachable);
  void showErrorToast(const std::string& text);

  // What tests and the session look at.
  platform::TableView* resultView() const { return resultView_.get(); }
  // Null until the member is set, like the other view accessors, and valid only while something
  // still owns the view.
  GVRefreshTableHeaderView* refreshHeader() const { return refreshHeader_.get(); }
  platform::View* filterContainerView() const { return filterContainerView_.get(); }
  platform::Button* distanceButton() const { return distanceButton_.get(); }
  platform::Button* categoryFilterButton() const { return categoryFilterButton_.get(); }
  platform::Button* sortingButton() const { return sortingButton_.get(); }
  GVFilterListView* distanceFilterList() const { return distanceFilterList_.get(); }
  GVFilterListView* categoryFilterList() const { return categoryFilterList_.get(); }
  GVFilterListView* sortFilterList() const { return sortFilterList_.get(); }
  platform::View* tableFootView() const { return tableFootView_.get(); }
  GVNavigationBar* navigationBar() const { return navigationBar_.get(); }
  bool isReloading() const { return reloading_; }
  bool isLoadingMore() const { return isLoadingMore_; }
  bool bNeedRefreshLocation() const { return bNeedRefreshLocation_; }
  bool bDealsValid() const { return bDealsValid_; }
  const std::vector<GVFilterListView::Entry>& categoryArray() const { return categoryArray_; }
  const std::shared_ptr<GVTuanDataManager>& manager() const { return manager_; }

 private:
  std::shared_ptr<GVGroupOnMainViewController> self();
  std::vector<GVFilterListView::Entry> regionItems() const;
  std::vector<GVFilterListView::Entry> categoryItems() const;
  std::vector<GVFilterListView::Entry> sortItems() const;
  // Shared by the three filters. The list comes as a reference to the shared_ptr, so the call can
  // set or drop the caller's own member, such as distanceFilterList_; the key is a view of
  // characters owned elsewhere, to be copied if kept.
  void toggleList(platform::Button& button, std::shared_ptr<GVFilterListView>& list, std::string_view key);
  void deselectButton(platform::Button& button);
  void setButtonArrows(platform::Button& button);
  void resetSortArr();
  void resetCategoryArr();
  void saveFilterListState();
  void showRefreshWithoutLocation();
  void endReloading();
  void hideFooter();
  void fillDealCell(platform::TableViewCell& cell, const GVTuanDealDetailInfo& deal);
  platform::Rect listFrame() const;

  std::shared_ptr<GVTuanDataManager> manager_;
  std::string backButtonName_;
  std::shared_ptr<GVNavigationBar> navigationBar_;
  std::shared_ptr<platform::TableView> resultView_;
  std::shared_ptr<GVRefreshTableHeaderView> refreshHeader_;
  std::shared_ptr<platform::View> filterContainerView_;
  std::shared_ptr<platform::Button> distanceButton_;
  std::shared_ptr<platform::Button> categoryFilterButton_;
  std::shared_ptr<platform::Button> sortingButton_;
  std::shared_ptr<GVFilterListView> distanceFilterList_;
  std::shared_ptr<GVFilterListView> categoryFilterList_;
  std::shared_ptr<GVFilterListView> sortFilterList_;
  std::shared_ptr<platform::View> tableFootView_;
  std::shared_ptr<platform::ActivityIndicatorView> tableFootWaitingView_;
  std::shared_ptr<platform::ActivityIndicatorView> waitingView_;
  std::vector<GVFilterListView::Entry> categoryArray_;
  double layoutPosition_ = 0;
  bool reloading_ = false;
  bool isLoadingMore_ = false;
  bool isDidBeginDecelerating_ = false;
  // Starts true, so a new screen counts its location as still to be refreshed, while bDealsValid_
  // starts false until deals are known to be there.
  bool bNeedRefreshLocation_ = true;
  bool bDealsValid_ = false;
  // The two tokens are the last members, so they are destroyed first, before the views and the
  // manager. Keep them last: members added after them would already be gone while the tokens are
  // being released.
  platform::ObserverToken iconObserver_;
  platform::ObserverToken reachabilityObserver_;
};
