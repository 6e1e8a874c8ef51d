// The history list of the route search screen: one row per record of the list the history manager
// shows (route or taxi), the clear row after the route records only, and the prompt of an empty
// list, which cannot be selected.
#include <gtest/gtest.h>

#include "platform/ui/label.hpp"
#include "route/search/route_search_data_source.hpp"
#include "route/search/route_search_history_manager.hpp"
#include "search/bar/suggest_row_cell.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace platform;

namespace {

// What a row shows: a record's name and address with the history icon and no arrow, "(clear)" for
// the clear cell, or the prompt's text.
std::string rowShows(RouteSearchDataSource& source, TableView& table, int row) {
  auto cell = source.tableViewCellForRowAtIndexPath(table, IndexPath::forRow(row, 0));
  if (cell == source.clearCell()) return "(clear)";
  if (auto* suggestion = dynamic_cast<SuggestRowCell*>(cell.get())) {
    EXPECT_TRUE(suggestion->arrowButton().isHidden());
    return suggestion->nameLabel().text() + "|" + suggestion->addressLabel().text();
  }
  for (const auto& view : cell->contentView().subviews()) {
    auto* label = dynamic_cast<Label*>(view.get());
    if (label && !label->text().empty()) return label->text();
  }
  return "?";
}

TEST(RouteSearchDataSource, RowsOfTheRouteAndTaxiHistories) {
  testsupport::TemporarySandbox sandbox;
  auto& history = RouteSearchHistoryManager::defaultManager();
  history.clear();
  TableView table(Rect(0, 0, 320, 400));
  RouteSearchDataSource source;
  auto clear = std::make_shared<TableViewCell>(TableViewCellStyleDefault, "ClearCell");
  source.setClearCell(clear);

  struct Case {
    const char* what;
    bool taxi;
    std::vector<std::string> rows;
    bool selectable;
  };
  auto check = [&](const Case& c) {
    SCOPED_TRACE(c.what);
    history.setIsUseTaxiHistory(c.taxi);
    const int rows = source.tableViewNumberOfRowsInSection(table, 0);
    std::vector<std::string> shown;
    for (int row = 0; row < rows; ++row) shown.push_back(rowShows(source, table, row));
    EXPECT_EQ(shown, c.rows);
    EXPECT_EQ(table.allowsSelection(), c.selectable);
  };
  check({"no route history", false, {"暂无最近搜索记录"}, false});
  check({"no taxi history", true, {"暂无最近搜索记录"}, false});
  history.addRecord(GVPointInfo("合肥站", {100, 200}));
  history.addTaxiRecord(GVPointInfo("胜利路", {300, 400}));
  history.addTaxiRecord(GVPointInfo("火车站", {500, 600}));
  check({"route records and the clear row", false, {"合肥站|", "(clear)"}, true});
  check({"taxi records, no clear row", true, {"火车站|", "胜利路|"}, true});
  history.setIsUseTaxiHistory(false);
}

}  // namespace
