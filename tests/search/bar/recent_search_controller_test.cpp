// The search history as a table: the data source's rows, and the recent-search screen (its bar,
// deleting a row, the clear question and clearing, which leaves the screen).
#include <gtest/gtest.h>

#include "platform/foundation/run_loop.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "search/bar/history_data_source.hpp"
#include "search/bar/recent_search_controller.hpp"
#include "tests/support/temporary_folder.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

namespace {

class RecentSearch : public ::testing::Test {
 protected:
  // The history is filled in the constructor, so it is ready before a test body starts. The
  // defaults are reset first, as building the history touches them.
  RecentSearch() {
    UserDefaults::resetStandardForTesting();
    history = std::make_shared<HistoryDataManager>(sandbox.root() / "history.dat");
    for (const char* word : {"火锅", "银行", "稻香"}) history->addKeyword(word);  // newest first: 稻香 银行 火锅
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : history->keywords()) out.push_back(entry->name());
    return out;
  }
  testsupport::TemporarySandbox sandbox;
  std::shared_ptr<HistoryDataManager> history;
};

TEST_F(RecentSearch, TheDataSourceListsTheNamesNewestFirst) {
  HistoryDataSource source(history);
  TableView table(Rect(0, 0, 320, 400));
  ASSERT_EQ(source.tableViewNumberOfRowsInSection(table, 0), 3);
  const char* expected[] = {"稻香", "银行", "火锅", ""};
  // Row 3 lies past the three entries: the source must answer it with an empty cell instead of
  // reading beyond the list.
  for (int row = 0; row < 4; ++row) {
    auto cell = source.tableViewCellForRowAtIndexPath(table, IndexPath::forRow(row, 0));
    EXPECT_EQ(cell->reuseIdentifier(), "HistoryCell");
    EXPECT_EQ(cell->textLabel().text(), expected[row]) << "row " << row;
  }
}

TEST_F(RecentSearch, RowsDeleteTheirEntryAndClearingAsksThenEmptiesAndLeaves) {
  std::vector<std::string> counted;
  // The counter is global and refers to the local vector, so it is taken off at the end of the
  // test, before that vector goes away.
  GVUserActionStatistics::setCounter([&](std::string_view key) { counted.emplace_back(key); });
  auto screen = std::make_shared<RecentSearchController>(history);
  // A plain root controller sits below the screen, so that clearing has something to go back to.
  auto navigation = std::make_shared<NavigationController>(std::make_shared<ViewController>());
  navigation->pushViewController(screen, false);
  screen->view()->setFrame(Rect(0, 0, 320, 460));

  EXPECT_EQ(screen->navigationBar()->title(), "最近搜索");
  EXPECT_TRUE(screen->tableView()->isEditing());
  ASSERT_NE(screen->clearButton(), nullptr);
  EXPECT_EQ(screen->clearButton()->titleForState(ControlStateNormal).value_or(""), "清空");
  EXPECT_TRUE(screen->clearButton()->isEnabled());
  auto cell = screen->tableViewCellForRowAtIndexPath(*screen->tableView(), IndexPath::forRow(0, 0));
  EXPECT_EQ(cell->reuseIdentifier(), "RecentSearchCell");
  EXPECT_EQ(cell->textLabel().text(), "稻香");

  // Row 1 is 银行, the middle entry. Deleting it shows that the row number is matched to the
  // newest-first order.
  screen->tableViewCommitEditingStyle(*screen->tableView(), TableViewCellEditingStyleDelete, IndexPath::forRow(1, 0));
  EXPECT_EQ(names(), (std::vector<std::string>{"稻香", "火锅"}));
  EXPECT_EQ(HistoryDataManager(sandbox.root() / "history.dat").keywords().size(), 2u) << "saved at once";

  // The question: "取消" keeps everything.
  screen->handleClearButton();
  ASSERT_NE(screen->clearSheet(), nullptr);
  ActionSheet& sheet = *screen->clearSheet();
  EXPECT_EQ(sheet.title(), "");
  EXPECT_EQ(sheet.buttonTitleAtIndex(sheet.destructiveButtonIndex()), "清空最近搜索列表");
  EXPECT_EQ(sheet.buttonTitleAtIndex(sheet.cancelButtonIndex()), "取消");
  // The answer is handed straight to the screen's handler, so the test depends on the index passed
  // and not on a real tap.
  screen->actionSheetClickedButtonAtIndex(sheet, sheet.cancelButtonIndex());
  EXPECT_EQ(names().size(), 2u);

  // Asking again is needed because the first question has been answered, and the sheet is fetched
  // anew instead of through the earlier reference.
  screen->handleClearButton();
  screen->actionSheetClickedButtonAtIndex(*screen->clearSheet(), screen->clearSheet()->destructiveButtonIndex());
  EXPECT_TRUE(history->keywords().empty());
  EXPECT_FALSE(screen->clearButton()->isEnabled());
  // The screen leaves after an animation, so the run loop has to turn until the top controller
  // changes. The limit keeps a screen that stays from hanging the test.
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return navigation->topViewController() != screen.get(); }, 10))
      << "the screen goes when the flip ends";
  // The two entries come from the two presses of the clear button. Deleting a row, cancelling and
  // confirming count nothing.
  EXPECT_EQ(counted, (std::vector<std::string>{"I_MR_RS_C", "I_MR_RS_C"}));
  GVUserActionStatistics::setCounter({});
}

}  // namespace
