/*
 * Shows the search history as a table in which the row number is also the index into the history.
 * Rows and count are read from the HistoryDataManager on each request, so the screen keeps no
 * copy, but the table must be reloaded after each change. Deleting a row changes the history at
 * once, while clearing it goes through an action sheet and a flip animation that ends by popping
 * the screen.
 */
#include "search/bar/recent_search_controller.hpp"

#include "core/ui/orientation_policy.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "search/bar/history_data_source.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

RecentSearchController::RecentSearchController(std::shared_ptr<HistoryDataManager> history)
    : ViewController("RecentSearchController"), history_(std::move(history)) {}

// The default manager is fetched on first use when the constructor was given none, so the rest of
// the class goes through here and not through history_, which may still be null.
HistoryDataManager& RecentSearchController::history() {
  if (!history_) history_ = HistoryDataManager::defaultManager();
  return *history_;
}

// The sizes are only a starting layout. The table begins below the bar and gives up the same
// height, and its flexible width and height let it follow the root view.
void RecentSearchController::loadView() {
  auto root = std::make_shared<View>(Rect(0, 0, 320, 460));
  root->setBackgroundColor(Color::rgb255(240, 240, 240));
  tableView_ = std::make_shared<TableView>(Rect(0, GVNavigationBar::kHeight, 320, 460 - GVNavigationBar::kHeight));
  tableView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  root->addSubview(tableView_);
  setView(root);
}

void RecentSearchController::viewDidLoad() {
  ViewController::viewDidLoad();
  auto self = std::static_pointer_cast<RecentSearchController>(shared_from_this());
  // The bar is owned by the screen and keeps these handlers, so they hold the screen weakly; a
  // strong pointer would form a cycle.
  std::weak_ptr<RecentSearchController> weak = self;
  tableView_->setDataSource(std::weak_ptr<TableViewDataSource>(self));
  tableView_->setDelegate(std::weak_ptr<TableViewDelegate>(self));
  tableView_->setEditing(true);
  navigationBar_ = GVNavigationBar::navigationBarWithView(*view());
  navigationBar_->setBackBarButtonItem("设置", this, [weak](Control&, const Event*) {
    if (auto screen = weak.lock()) screen->handleBackButton();
  });
  navigationBar_->setRightBarButtonItem("清空", this, [weak](Control&, const Event*) {
    if (auto screen = weak.lock()) screen->handleClearButton();
  });
  navigationBar_->setTitle("最近搜索");
  // Needs the right bar item set above, otherwise there is no button to update.
  updateClearButton();
}

bool RecentSearchController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) {
  return isInterfaceOrientationAllowed(static_cast<int>(orientation));
}

// Gives null before viewDidLoad has built the bar, and also when the right item isn't a Button, so
// callers must test the result.
Button* RecentSearchController::clearButton() const {
  return navigationBar_ ? dynamic_cast<Button*>(navigationBar_->rightBarView()) : nullptr;
}

void RecentSearchController::updateClearButton() {
  if (Button* button = clearButton()) button->setEnabled(!history().keywords().empty());
}

void RecentSearchController::handleBackButton() {
  if (NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void RecentSearchController::handleClearButton() {
  GVUserActionStatistics::accumulate("I_MR_RS_C");
  // The sheet is kept in a member and reports back through actionSheetClickedButtonAtIndex;
  // nothing is cleared before that.
  clearSheet_ = std::make_shared<ActionSheet>(std::string(), std::static_pointer_cast<RecentSearchController>(shared_from_this()),
                                              std::string("取消"), std::string("清空最近搜索列表"));
  clearSheet_->showInView(*view());
}

// Only the destructive button goes on; cancelling leaves the history untouched. The test for a
// negative index covers a sheet that reports no destructive button, where two negative values
// could otherwise match.
void RecentSearchController::actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) {
  if (index != sheet.destructiveButtonIndex() || index < 0) return;
  std::weak_ptr<RecentSearchController> weak = std::static_pointer_cast<RecentSearchController>(shared_from_this());
  View::transitionWithView(
      *tableView_, kClearSeconds, AnimationOptionCurveEaseOut | AnimationOptionTransitionFlipFromLeft,
      [this] {
        history().clear();
        tableView_->reloadData();
      },
      [weak](bool) {
        // The screen may be gone by the time the animation ends, hence the weak pointer. The pop
        // is plain because the flip has already served as the transition.
        auto screen = weak.lock();
        if (!screen) return;
        if (NavigationController* navigation = screen->navigationController()) navigation->popViewControllerAnimated(false);
      });
  updateClearButton();
}

int RecentSearchController::tableViewNumberOfRowsInSection(TableView&, int) {
  return static_cast<int>(history().keywords().size());
}

std::shared_ptr<TableViewCell> RecentSearchController::tableViewCellForRowAtIndexPath(TableView& tableView,
                                                                                      const IndexPath& indexPath) {
  auto cell = historyEntryCell(tableView, kCellIdentifier, history(), indexPath.row);
  cell->textLabel().setTextColor(Color::rgba(0.2, 0.2, 0.2));
  return cell;
}

void RecentSearchController::tableViewCommitEditingStyle(TableView& tableView, TableViewCellEditingStyle style,
                                                         const IndexPath& indexPath) {
  // The row is tested for negative values before the cast: -1 as size_t would become a huge index.
  if (style != TableViewCellEditingStyleDelete || indexPath.row < 0) return;
  history().removeKeywordAtIndex(static_cast<size_t>(indexPath.row));
  // The reload has to follow the removal, because the rows below have each moved up by one index.
  // The button is updated last, since that may have been the final entry.
  tableView.reloadData();
  updateClearButton();
}
