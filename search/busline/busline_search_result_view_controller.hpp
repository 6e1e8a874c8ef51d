#pragma once
// BuslineSearchResultViewController: the paged list of the bus and metro lines found for a
// keyword ("公交/地铁线路"). It shows the bus-line manager's current page with a page cell
// (indicator, previous and next buttons); a page not loaded yet is asked for and the indicator
// spins until the results notification. Choosing a line asks for its detail and returns to the
// map, where the line overlay shows it. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/notification_center.hpp"
#include "platform/ui/activity_indicator_view.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/view_controller.hpp"
#include "search/busline/busls_data_manager.hpp"
#include "widgets/gv_navigation_bar.hpp"

class BuslineSearchResultViewController;

// Builds the views of "BuslineSearchResultViewLayout" and fills the screen's outlets (null owner:
// the views alone).
std::shared_ptr<platform::View> buslineSearchResultViewLayout(BuslineSearchResultViewController* owner);

class BuslineSearchResultViewController : public platform::ViewController,
                                          public platform::TableViewDataSource,
                                          public platform::TableViewDelegate {
 public:
  static constexpr const char* kLayout = "BuslineSearchResultViewLayout";
  static constexpr const char* kTitle = "公交/地铁线路";
  static constexpr const char* kCellIdentifier = "BuslineSearchResultCell";
  static constexpr double kRowHeight = 60;
  static constexpr double kPageCellTop = 400;
  static constexpr size_t kMostRowsWithoutPageRow = 5;

  explicit BuslineSearchResultViewController(std::shared_ptr<BuslsDataManager> manager = nullptr);
  ~BuslineSearchResultViewController() override;

  const std::string& searchKeyWord() const { return searchKeyWord_; }
  void setSearchKeyWord(std::string keyword) { searchKeyWord_ = std::move(keyword); }

  void viewDidLoad() override;
  // Turns as the application allows.
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;
  void refreshIndicator();
  void clickPrevPageButton();
  void clickNextPageButton();
  void handleBuslineSearchResultChange();
  void handleBackButton();

  int tableViewNumberOfRowsInSection(platform::TableView& table, int section) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                          const platform::IndexPath& path) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;
  std::optional<platform::IndexPath> tableViewWillSelectRowAtIndexPath(platform::TableView& table,
                                                                       const platform::IndexPath& path) override;
  void tableViewDidSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;

  platform::TableView* resultView() const { return resultView_.get(); }
  platform::Label* pageIndicator() const { return pageIndicator_.get(); }
  platform::Button* prevPageButton() const { return prevPageButton_.get(); }
  platform::Button* nextPageButton() const { return nextPageButton_.get(); }
  platform::TableViewCell* pageCtrlCell() const { return pageCtrlCell_.get(); }
  platform::ActivityIndicatorView* waitingView() const { return waitingView_.get(); }
  const std::vector<std::shared_ptr<JsonBuslineInfo>>& onePageBuslines() const { return onePageBuslines_; }

 private:
  friend std::shared_ptr<platform::View> buslineSearchResultViewLayout(BuslineSearchResultViewController* owner);
  bool hasPageRow() const { return onePageBuslines_.size() > kMostRowsWithoutPageRow; }

  std::shared_ptr<BuslsDataManager> manager_;
  std::string searchKeyWord_;
  std::vector<std::shared_ptr<JsonBuslineInfo>> onePageBuslines_;
  std::shared_ptr<platform::TableView> resultView_;
  std::shared_ptr<platform::Label> pageIndicator_;
  std::shared_ptr<platform::Button> prevPageButton_, nextPageButton_;
  std::shared_ptr<platform::TableViewCell> pageCtrlCell_;
  std::shared_ptr<platform::ActivityIndicatorView> waitingView_;
  std::shared_ptr<GVNavigationBar> navigationBar_;
  platform::ObserverToken resultsObserver_;
};
