#pragma once
// HistoryDataSource: the search history as a table data source, one row per entry (newest first),
// each showing the entry's name. A row past the end of the list shows an empty text.
//
// Main thread only.
#include <memory>

#include "platform/ui/table_view.hpp"
#include "search/bar/history_data_manager.hpp"

class HistoryDataSource : public platform::TableViewDataSource {
 public:
  static constexpr const char* kCellIdentifier = "HistoryCell";

  // The history shown (the shared one unless given: tests).
  explicit HistoryDataSource(std::shared_ptr<HistoryDataManager> history = nullptr);

  HistoryDataManager& history();

  int tableViewNumberOfRowsInSection(platform::TableView& tableView, int section) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& tableView,
                                                                          const platform::IndexPath& indexPath) override;

 private:
  std::shared_ptr<HistoryDataManager> history_;
};

// A subtitle cell on the list background, reused under `identifier`, whose text is the name of
// entry `row` of the history (empty past its end).
std::shared_ptr<platform::TableViewCell> historyEntryCell(platform::TableView& tableView, std::string_view identifier,
                                                          HistoryDataManager& history, int row);
