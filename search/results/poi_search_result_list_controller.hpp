#pragma once
// POISearchResultListController: the full-screen list of the current place search. It reads the
// place-search manager at each refresh and holds no results of its own: the places of the current
// page, the bus lines of the keyword on the first page (two and a more-lines row), the row that
// unfolds a folded answer, the page controls (the table's last row when the rows fill the view,
// else floating at its bottom), and, under the bar, the filter bar (radius, category, sort) and
// the notice that the service widened the radius. A tapped place goes back to the map and is
// focused there; a tapped bus line is asked for and shown by the bus-line screens.
//
// A page that comes back empty or past the end, an unusable answer and a failed request keep
// the page shown before; the manager tells the user about the failure.
//
// Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/place/json_poi_info.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/ui/activity_indicator_view.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/view_controller.hpp"
#include "search/poi_search_data_manager.hpp"
#include "search/results/result_list_rules.hpp"
#include "widgets/gv_filter_list_view.hpp"
#include "widgets/gv_navigation_bar.hpp"

class POISearchResultListController : public platform::ViewController,
                                      public platform::TableViewDataSource,
                                      public platform::TableViewDelegate,
                                      public POISearchDataManagerDelegate,
                                      public GVFilterListViewDelegate {
 public:
  static constexpr double kLineRowHeight = 68;
  static constexpr double kFloatingPageControlHeight = 60;
  static constexpr double kNoticeHeight = 28;
  static constexpr double kFilterBarHeight = 34;
  static constexpr double kNoticeTopWithFilter = 82;
  static constexpr double kNoticeTopWithoutFilter = 47;
  static constexpr double kNoticeDelaySeconds = 3.0;
  static constexpr const char* kUnfoldFormat = "查看全部%d条结果";
  // A bus line's details were asked for; the main screen shows it (the line's "uid").
  using BusLineQuery = std::function<void(const std::string& uid)>;
  // The more-lines row: the list of every line of the keyword.
  using BusLineListBuilder = std::function<std::shared_ptr<platform::ViewController>(const std::string& keyword)>;
  static void setBusLineHooks(BusLineQuery query, BusLineListBuilder listBuilder);

  // The manager whose results are shown (the process's one when null).
  explicit POISearchResultListController(std::shared_ptr<POISearchDataManager> manager = nullptr);
  ~POISearchResultListController() override;

  void loadView() override;
  void viewDidLoad() override;
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;

  // Set by the screen that opens the list.
  const std::string& backButtonName() const { return backButtonName_; }
  void setBackButtonName(std::string name) { backButtonName_ = std::move(name); }
  bool isAroundSearchResult() const { return isAroundSearchResult_; }
  void setIsAroundSearchResult(bool on) { isAroundSearchResult_ = on; }
  bool isBackwardFocusPOI() const { return isBackwardFocusPOI_; }
  void setIsBackwardFocusPOI(bool on) { isBackwardFocusPOI_ = on; }
  bool isFromCircum() const { return isFromCircum_; }
  void setIsFromCircum(bool on) { isFromCircum_ = on; }
  // The base of the distances when there is no centre place (the user's location when loaded).
  void setOriginOfUserLocation(std::shared_ptr<JsonPOIInfo> origin) { originOfUserLocation_ = std::move(origin); }

  // Paging and refreshing.
  void clickPrevPageButton();
  void clickNextPageButton();
  void refreshIndicator();
  void handlePOIResultChanged();
  void handleBackButton();
  std::shared_ptr<JsonPOIInfo> basePoint() const;
  bool shouldAppendIndicatorCell() const;
  void beginWaitWithAnimating();
  void endWaitWithAnimating();

  // Filter bar and radius notice.
  bool needsFilterView() const;
  bool needsEnableCategoryButton() const;
  bool needsEnableSortingButton() const;
  void layoutFilterView();
  void updateFilterButtons();
  void handleDistanceButton();
  void handleCategoryButton();
  void handleSortingButton();
  void formatCoverViewLable(int32_t askedRadius, int32_t coverRadius, int32_t enlargeType);
  void startCoverAnim(bool animate);
  void performChange();
  void performAnim();

  // POISearchDataManagerDelegate
  void dataManagerDidFinishResult(POISearchDataManager& manager, const std::any& result) override;
  void dataManagerDidFailWithError(POISearchDataManager& manager, const std::optional<platform::Error>& error) override;
  // GVFilterListViewDelegate
  void cancelSelect(GVFilterListView& list) override;
  void didSelectAtIndex(GVFilterListView& list, int32_t l1, int32_t l2) override;

  // TableViewDataSource / TableViewDelegate
  int numberOfSectionsInTableView(platform::TableView&) override { return 2; }
  int tableViewNumberOfRowsInSection(platform::TableView& table, int section) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                          const platform::IndexPath& path) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;
  std::optional<platform::IndexPath> tableViewWillSelectRowAtIndexPath(platform::TableView& table,
                                                                       const platform::IndexPath& path) override;
  void tableViewDidSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;

  // What the list shows (for the screens around it and the tests).
  const std::vector<std::shared_ptr<JsonPOIInfo>>& onePagePOIs() const { return onePagePOIs_; }
  bool enableEnlarge() const { return enableEnlarge_; }
  bool isDistanceFilter() const { return isDistanceFilter_; }
  platform::TableView* resultView() const { return resultView_.get(); }
  platform::Label* pageIndicator() const { return pageIndicator_.get(); }
  platform::Button* prevPageButton() const { return prevPageButton_.get(); }
  platform::Button* nextPageButton() const { return nextPageButton_.get(); }
  platform::TableViewCell* pageCtrlCell() const { return pageCtrlCell_.get(); }
  platform::TableViewCell* unfoldCell() const { return unfoldCell_.get(); }
  platform::Label* unfoldTextLabel() const { return unfoldTextLabel_.get(); }
  platform::TableViewCell* buslineInjectionCell() const { return buslineInjectionCell_.get(); }
  platform::Label* lineCountLabel() const { return lineCountLabel_.get(); }
  platform::View* overCoverView() const { return overCoverView_.get(); }
  platform::Label* overCoverLable() const { return overCoverLable_.get(); }
  platform::View* filterContainerView() const { return filterContainerView_.get(); }
  platform::Button* distanceButton() const { return distanceButton_.get(); }
  platform::Button* categoryFilterButton() const { return categoryFilterButton_.get(); }
  platform::Button* sortingButton() const { return sortingButton_.get(); }
  GVFilterListView* filterList(result_list::FilterKind kind) const;
  GVNavigationBar* navigationBar() const { return navigationBar_.get(); }
  platform::ActivityIndicatorView* waitingView() const { return waitingView_.get(); }
  int cellTypeFromPOI(const JsonPOIInfo& place) const;

 private:
  struct FilterButtonArrows {
    std::shared_ptr<platform::ImageView> up;
    std::shared_ptr<platform::ImageView> down;
  };

  POISearchDataManager& manager() const { return *manager_; }
  std::weak_ptr<POISearchDataManagerDelegate> weakSelf();
  void loadFilterView();
  void prepareLineCountLabel();
  void setSearchButtonsUserInteraction(bool on);
  void selectPlace(const std::shared_ptr<JsonPOIInfo>& place);
  void openFilterList(result_list::FilterKind kind);
  void closeFilterList(result_list::FilterKind kind);
  result_list::FilterItems itemsFor(result_list::FilterKind kind) const;
  std::vector<result_list::SortOption> sortOptions() const;
  platform::Button* buttonFor(result_list::FilterKind kind) const;
  void setArrows(result_list::FilterKind kind, bool open);
  void setButtonEnabled(platform::Button& button, bool enabled);
  std::shared_ptr<platform::TableViewCell> busLineCell(int row);
  void cancelPendingNoticeSlide();
  void accumulate(std::string_view key) const;

  std::shared_ptr<POISearchDataManager> manager_;
  std::string backButtonName_;
  bool isAroundSearchResult_ = false;
  bool isBackwardFocusPOI_ = false;
  bool isFromCircum_ = false;
  std::vector<std::shared_ptr<JsonPOIInfo>> onePagePOIs_;
  std::shared_ptr<JsonPOIInfo> originOfUserLocation_;
  bool originSetByOpener_ = false;
  bool enableEnlarge_ = false;
  bool isDistanceFilter_ = false;
  uint64_t noticeSlideGeneration_ = 0;

  std::shared_ptr<platform::TableView> resultView_;
  std::shared_ptr<platform::Label> pageIndicator_;
  std::shared_ptr<platform::Button> prevPageButton_;
  std::shared_ptr<platform::Button> nextPageButton_;
  std::shared_ptr<platform::TableViewCell> pageCtrlCell_;
  std::shared_ptr<platform::TableViewCell> buslineInjectionCell_;
  std::shared_ptr<platform::Label> lineCountLabel_;
  std::shared_ptr<platform::Label> lineCaptionLabel_;
  std::shared_ptr<platform::TableViewCell> unfoldCell_;
  std::shared_ptr<platform::Label> unfoldTextLabel_;
  std::shared_ptr<platform::View> overCoverView_;
  std::shared_ptr<platform::Label> overCoverLable_;
  std::shared_ptr<platform::ActivityIndicatorView> waitingView_;
  std::shared_ptr<GVNavigationBar> navigationBar_;

  std::shared_ptr<platform::View> filterContainerView_;
  std::shared_ptr<platform::Button> distanceButton_;
  std::shared_ptr<platform::Button> categoryFilterButton_;
  std::shared_ptr<platform::Button> sortingButton_;
  std::shared_ptr<platform::View> threeButtonSeparators_[2];
  std::shared_ptr<platform::View> twoButtonSeparator_;
  FilterButtonArrows arrows_[3];
  std::shared_ptr<GVFilterListView> filterLists_[3];

  std::vector<platform::ObserverToken> observers_;
};
