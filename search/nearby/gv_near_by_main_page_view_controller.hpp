#pragma once
// GVNearByMainPageViewController: the page "附近": the five built-in groups of category words as
// a grid; a tapped word searches around the centre place (the user's position, the map centre or
// a chosen place) and the result list, or the map in search-around mode, follows. Its bar's
// "搜索" button opens the nearby search screen around the same centre. In "more" mode (opened
// from the search bar's "更多" entry) a word goes to the search bar instead, searched in the city.
//
// The page keeps the server-configured categories (GVCircumJson) and, when the configuration check
// said a newer document is available, asks for it; the grid shows the built-in groups. The full
// catalogue (instantiateAllCategoryViewController) is offered at the right end of the header,
// "全部分类".
//
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "core/place/json_poi_info.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/view_controller.hpp"
#include "search/bar/gv_commonly_view_controller.hpp"
#include "search/nearby/all_category_view_controller.hpp"
#include "search/nearby/gv_circum_json.hpp"
#include "search/nearby/nearby_category_tables.hpp"
#include "search/poi_search_data_manager.hpp"
#include "widgets/gv_cancellable_toast_view.hpp"
#include "widgets/gv_navigation_bar.hpp"

class CircumViewController;

// The page that opened the nearby page (the discover page), told when it is left.
class GVNearbyJumpSource {
 public:
  virtual ~GVNearbyJumpSource() = default;
  virtual void jumpingBack() = 0;
};

class GVNearByMainPageViewController : public platform::ViewController,
                                       public platform::TableViewDataSource,
                                       public platform::TableViewDelegate,
                                       public POISearchDataManagerDelegate,
                                       public GVCancellableToastViewDelegate,
                                       public AllCategoryViewControllerDelegate {
 public:
  static constexpr const char* kSearchingText = "正在搜索…";
  static constexpr double kHeaderHeight = 28;
  static constexpr const char* kCatalogueTitle = "全部分类";

  static std::shared_ptr<GVNearByMainPageViewController> create(
      std::shared_ptr<POISearchDataManager> manager = nullptr, std::shared_ptr<GVCircumJson> categoryData = nullptr);
  GVNearByMainPageViewController(std::shared_ptr<POISearchDataManager> manager, std::shared_ptr<GVCircumJson> categoryData);
  ~GVNearByMainPageViewController() override;

  // Set by the opener before the view loads.
  void setCenterPOI(std::shared_ptr<JsonPOIInfo> centre) { centerPOI_ = std::move(centre); }
  const std::shared_ptr<JsonPOIInfo>& centerPOI() const { return centerPOI_; }
  void setJumpFrom(std::weak_ptr<GVNearbyJumpSource> source) { jumpFrom_ = std::move(source); }
  void setIsPoiMode(bool on) { isPoiMode_ = on; }
  bool isPoiMode() const { return isPoiMode_; }
  void setPoiDelegate(std::weak_ptr<GVCommonlayViewDelegate> delegate) { poiDelegate_ = std::move(delegate); }
  void setSearchDelegate(std::weak_ptr<POISearchDataManagerDelegate> delegate) { searchDelegate_ = std::move(delegate); }
  void doDisableBackButton() { disableBackButton_ = true; }

  void loadView() override;
  void viewDidLoad() override;
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;

  // Actions.
  void handleSearchButton();
  void handleBackButton();
  void handleButtonClick(platform::Button& button);
  void doSearchAround(const std::string& word);
  void doSearchInCity(const std::string& word);
  void handleShowMapAroundSearch();
  // The catalogue, made with this page as its delegate; not shown.
  std::shared_ptr<AllCategoryViewController> instantiateAllCategoryViewController();
  void showAllCategories();

  // POISearchDataManagerDelegate
  void dataManagerDidFinishResult(POISearchDataManager& manager, const std::any& result) override;
  void dataManagerDidFailWithError(POISearchDataManager& manager, const std::optional<platform::Error>& error) override;
  // GVCancellableToastViewDelegate
  void toastViewDidClickCancelButton(GVCancellableToastView& toast) override;
  // AllCategoryViewControllerDelegate
  void allCategoryViewControllerDidSelectCategory(AllCategoryViewController& screen, const std::string& word) override;
  void allCategoryViewControllerDidCancel(AllCategoryViewController& screen) override;

  // Table.
  int tableViewNumberOfRowsInSection(platform::TableView& tableView, int section) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& tableView,
                                                                          const platform::IndexPath& indexPath) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView& tableView,
                                                         const platform::IndexPath& indexPath) override;
  void tableViewDidSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
  void scrollViewDidScroll(platform::ScrollView& scrollView) override;

  // State and views (also for tests).
  bool didBeginSearch() const { return didBeginSearch_; }
  double maxCircumLength() const { return maxCircumLength_; }
  const std::vector<CircumCategory>& categoryArray() const { return categoryArray_; }
  const std::vector<GVCircumCategory>& favoriteCategoryArray() const { return favoriteCategoryArray_; }
  platform::TableView* categoryTable() const { return categoryTable_.get(); }
  platform::Label* aroundObject() const { return aroundObject_.get(); }
  platform::Label* searchLabel() const { return searchLabel_.get(); }
  platform::View* userlocationView() const { return userlocationView_.get(); }
  platform::ImageView* userlocationBack() const { return userlocationBack_.get(); }
  platform::Button* catalogueButton() const { return catalogueButton_.get(); }
  GVNavigationBar* navigationBar() const { return navigationBar_.get(); }
  GVCancellableToastView* toastView() const { return toastView_.get(); }
  const std::shared_ptr<CircumViewController>& circumController() const { return circumController_; }
  const std::shared_ptr<AllCategoryViewController>& allCategoryViewController() const { return allCategoryViewController_; }
  // The word button of a tag (101 for the first word of the first group), once its row was made.
  platform::Button* wordButton(int tag) const;

 private:
  POISearchDataManager& manager() const;
  void loadData();
  void layoutHeader();
  void hideToast();
  // Pops back to this page when another screen lies over it; false when the page left the stack.
  bool comeBackToTop(platform::NavigationController& navigation);
  std::shared_ptr<platform::TableViewCell> groupCell(size_t group);

  std::shared_ptr<POISearchDataManager> manager_;
  std::shared_ptr<GVCircumJson> categoryData_;
  std::vector<CircumCategory> categoryArray_;
  std::vector<GVCircumCategory> favoriteCategoryArray_;
  std::shared_ptr<JsonPOIInfo> centerPOI_;
  std::weak_ptr<GVNearbyJumpSource> jumpFrom_;
  std::weak_ptr<GVCommonlayViewDelegate> poiDelegate_;
  std::weak_ptr<POISearchDataManagerDelegate> searchDelegate_;
  bool isPoiMode_ = false;
  bool didBeginSearch_ = false;
  bool disableBackButton_ = false;
  double maxCircumLength_ = 0;

  std::shared_ptr<GVNavigationBar> navigationBar_;
  std::shared_ptr<platform::TableView> categoryTable_;
  std::shared_ptr<platform::View> userlocationView_;
  std::shared_ptr<platform::ImageView> userlocationBack_;
  std::shared_ptr<platform::Label> aroundPrefix_;
  std::shared_ptr<platform::Label> aroundObject_;
  std::shared_ptr<platform::Label> searchLabel_;
  std::shared_ptr<platform::Button> catalogueButton_;
  std::vector<std::shared_ptr<platform::TableViewCell>> rows_;
  std::shared_ptr<GVCancellableToastView> toastView_;
  std::shared_ptr<CircumViewController> circumController_;
  std::shared_ptr<AllCategoryViewController> allCategoryViewController_;
  std::vector<platform::ObserverToken> observers_;
};
