#pragma once
// RecentSearchController: the screen "最近搜索", the search history in a table in editing mode
// (each row deletes its entry), with "清空" in the bar, which asks before clearing the whole
// history and then leaves the screen. Pushed onto a navigation controller; "设置" goes back.
//
// Main thread only.
#include <memory>

#include "platform/ui/action_sheet.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/view_controller.hpp"
#include "search/bar/history_data_manager.hpp"
#include "widgets/gv_navigation_bar.hpp"

class RecentSearchController : public platform::ViewController,
                               public platform::TableViewDataSource,
                               public platform::TableViewDelegate,
                               public platform::ActionSheetDelegate {
 public:
  static constexpr const char* kCellIdentifier = "RecentSearchCell";
  static constexpr double kClearSeconds = 0.6;

  // The history shown (the shared one unless given: tests).
  explicit RecentSearchController(std::shared_ptr<HistoryDataManager> history = nullptr);

  void loadView() override;
  void viewDidLoad() override;
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;

  void handleBackButton();
  // "清空": asks before clearing.
  void handleClearButton();
  // The clear button is enabled while the history holds entries.
  void updateClearButton();

  platform::TableView* tableView() const { return tableView_.get(); }
  GVNavigationBar* navigationBar() const { return navigationBar_.get(); }
  platform::Button* clearButton() const;
  const std::shared_ptr<platform::ActionSheet>& clearSheet() const { return clearSheet_; }

  // Table
  int tableViewNumberOfRowsInSection(platform::TableView& tableView, int section) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& tableView,
                                                                          const platform::IndexPath& indexPath) override;
  bool respondsToCommitEditingStyle() const override { return true; }
  void tableViewCommitEditingStyle(platform::TableView& tableView, platform::TableViewCellEditingStyle style,
                                   const platform::IndexPath& indexPath) override;
  // ActionSheetDelegate
  void actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, int index) override;

 private:
  HistoryDataManager& history();

  std::shared_ptr<HistoryDataManager> history_;
  std::shared_ptr<platform::TableView> tableView_;
  std::shared_ptr<GVNavigationBar> navigationBar_;
  std::shared_ptr<platform::ActionSheet> clearSheet_;
};
