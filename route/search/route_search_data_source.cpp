/*
 * Answers a table's row questions from the history list that the shared history manager currently
 * selects, route or taxi. The count and the cells both read that list afresh, so the table has to
 * be reloaded after the history or its mode changes. Nothing is cached here but a weak reference
 * to the clear row.
 */
#include "route/search/route_search_data_source.hpp"

#include "route/search/route_search_history_manager.hpp"
#include "search/bar/suggest_row_cell.hpp"
#include "widgets/gv_table_view.hpp"

using namespace platform;

namespace {

const RouteSearchHistoryManager::List& shownHistory() {
  const auto& history = RouteSearchHistoryManager::defaultManager();
  return history.isUseTaxiHistory() ? history.taxiHistoryArray() : history.routeHistoryArray();
}

}  // namespace

int RouteSearchDataSource::tableViewNumberOfRowsInSection(TableView&, int) const {
  const auto& history = RouteSearchHistoryManager::defaultManager();
  const int records = static_cast<int>(shownHistory().size());
  if (records == 0) return 1;
  return history.isUseTaxiHistory() ? records : records + 1;
}

std::shared_ptr<TableViewCell> RouteSearchDataSource::tableViewCellForRowAtIndexPath(TableView& table,
                                                                                     const IndexPath& path) const {
  const auto& records = shownHistory();
  const bool taxi = RouteSearchHistoryManager::defaultManager().isUseTaxiHistory();
  // With 3 route records the count is 4 and row 3 lands here. If the screen's cell is gone,
  // control falls through to the prompt.
  if (!taxi && !records.empty() && path.row >= static_cast<int>(records.size())) {
    if (auto clear = clearCell_.lock()) {
      GVTableView::formatCell60Background(*clear);
      return clear;
    }
  }
  // The prompt switches selection off for the whole table, so it is switched on again here.
  table.setAllowsSelection(true);
  if (!records.empty() && path.row >= 0 && path.row < static_cast<int>(records.size())) {
    const auto& record = records[static_cast<size_t>(path.row)];
    auto cell = SuggestRowCell::dequeue(table, nullptr);
    cell->show(record->name(), record->addr(), SuggestRowCell::Icon::History, -1);
    return cell;
  }
  auto cell = SuggestRowCell::promptCell(kEmptyPrompt);
  cell->setFrame(Rect(0, 0, table.bounds().width(), 60));
  table.setAllowsSelection(false);
  return cell;
}
