/*
 * Feeds a table with the search history: the row count and the cells both read the manager's list
 * afresh at every call and keep no copy. A table that has not reloaded since the list shrank can
 * therefore ask for a row that is gone.
 */
#include "search/bar/history_data_source.hpp"

#include "widgets/gv_table_view.hpp"

using namespace platform;

std::shared_ptr<TableViewCell> historyEntryCell(TableView& tableView, std::string_view identifier,
                                                HistoryDataManager& history, int row) {
  auto cell = tableView.dequeueReusableCellWithIdentifier(std::string(identifier));
  if (!cell) {
    cell = std::make_shared<TableViewCell>(TableViewCellStyleSubtitle, std::string(identifier));
    GVTableView::formatCell60Background(*cell);
  }
  const auto& entries = history.keywords();
  const bool inList = row >= 0 && static_cast<size_t>(row) < entries.size();
  // Set even for a missing row, since a reused cell would otherwise keep the name of its former
  // entry.
  cell->textLabel().setText(inList ? entries[static_cast<size_t>(row)]->name() : std::string());
  return cell;
}

HistoryDataSource::HistoryDataSource(std::shared_ptr<HistoryDataManager> history) : history_(std::move(history)) {}

HistoryDataManager& HistoryDataSource::history() {
  // The shared manager is fetched at first use, so constructing the source does not load the
  // history file.
  if (!history_) history_ = HistoryDataManager::defaultManager();
  return *history_;
}

int HistoryDataSource::tableViewNumberOfRowsInSection(TableView&, int) {
  return static_cast<int>(history().keywords().size());
}

std::shared_ptr<TableViewCell> HistoryDataSource::tableViewCellForRowAtIndexPath(TableView& tableView,
                                                                                 const IndexPath& indexPath) {
  return historyEntryCell(tableView, kCellIdentifier, history(), indexPath.row);
}
