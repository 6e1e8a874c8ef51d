// Table views: only the rows that show are asked for, cells are reused, changes keep the counts
// consistent (and a change that does not fit is an error, not a crash), grouped geometry,
// selection, accessories and deleting rows by swipe and in edit mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "platform/ui/table_view.hpp"
#include "ui_test_support.hpp"

using namespace platform;

namespace {

// A list of sections of strings; counts what it was asked.
class ListSource : public TableViewDataSource, public TableViewDelegate {
 public:
  // The outer index is the section and the inner one the row. Tests change this first and tell the
  // table afterwards, since the count methods below read it live.
  std::vector<std::vector<std::string>> sections;
  // May be shorter than the section list: a section past the end has no title, so a test that
  // leaves this empty gets no titles at all.
  std::vector<std::optional<std::string>> headerTitles;
  // Sparse by section number. A section without an entry answers nullopt, which leaves the height
  // to the table.
  std::map<int, double> headerHeights;
  std::map<IndexPath, double> rowHeights;
  int cellRequests = 0;
  int cellsMade = 0;
  // Sorted and without repeats, so rbegin() is the furthest row asked for, while cellRequests also
  // counts a row asked for twice.
  std::set<IndexPath> requested;
  // Answers respondsToCommitEditingStyle, which decides whether a swipe offers the delete button.
  // Off unless a test turns it on.
  bool commitsEdits = false;
  std::vector<IndexPath> committed;
  std::vector<IndexPath> selected;
  std::vector<IndexPath> accessoryTaps;
  // The two layers differ: the outer one unset agrees with the tapped row, the outer one set
  // around an empty inner one refuses, and an inner path sends the selection to that row instead.
  std::optional<std::optional<IndexPath>> willSelectAnswer;  // unset: agree
  TableView* table = nullptr;

  // Numbers count from 0, so rows(2, "a") gives "a0" and "a1". The number in the text stays with
  // the row when others are removed, which lets tests tell rows apart after their index paths
  // shift.
  static std::vector<std::string> rows(int n, const std::string& prefix = "row ") {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(prefix + std::to_string(i));
    return out;
  }

  int numberOfSectionsInTableView(TableView&) override { return static_cast<int>(sections.size()); }
  // The section is not checked against the list, so it must be one that
  // numberOfSectionsInTableView has just counted.
  int tableViewNumberOfRowsInSection(TableView&, int section) override {
    return static_cast<int>(sections[static_cast<size_t>(section)].size());
  }
  // Reuses a pooled cell where it can, so cellRequests counts every question and cellsMade counts
  // just the cells that had to be built.
  std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& tableView, const IndexPath& path) override {
    ++cellRequests;
    requested.insert(path);
    auto cell = tableView.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) {
      cell = std::make_shared<TableViewCell>(TableViewCellStyleDefault, "Cell");
      ++cellsMade;
    }
    // Set for new and reused cells alike: a cell from the pool still carries the text of the row
    // it showed before.
    cell->textLabel().setText(sections[static_cast<size_t>(path.section)][static_cast<size_t>(path.row)]);
    return cell;
  }
  std::optional<std::string> tableViewTitleForHeaderInSection(TableView&, int section) override {
    return static_cast<size_t>(section) < headerTitles.size() ? headerTitles[static_cast<size_t>(section)] : std::nullopt;
  }
  bool respondsToCommitEditingStyle() const override { return commitsEdits; }
  // The row leaves the data before the table hears of it, because the table compares its expected
  // counts with the data source. A style other than delete fails the assertion and returns early,
  // with data and table left as they were.
  void tableViewCommitEditingStyle(TableView& tableView, TableViewCellEditingStyle style, const IndexPath& path) override {
    ASSERT_EQ(style, TableViewCellEditingStyleDelete);
    committed.push_back(path);
    auto& rows = sections[static_cast<size_t>(path.section)];
    rows.erase(rows.begin() + path.row);
    tableView.deleteRowsAtIndexPaths({path}, TableViewRowAnimationFade);
  }

  std::optional<double> tableViewHeightForHeaderInSection(TableView&, int section) override {
    auto it = headerHeights.find(section);
    return it == headerHeights.end() ? std::nullopt : std::optional<double>(it->second);
  }
  std::optional<double> tableViewHeightForRowAtIndexPath(TableView&, const IndexPath& path) override {
    auto it = rowHeights.find(path);
    return it == rowHeights.end() ? std::nullopt : std::optional<double>(it->second);
  }
  // With nothing set it hands back the tapped path, which lets the selection go ahead. Otherwise
  // the inner optional is returned as it is, empty or not.
  std::optional<IndexPath> tableViewWillSelectRowAtIndexPath(TableView&, const IndexPath& path) override {
    return willSelectAnswer ? *willSelectAnswer : std::optional<IndexPath>(path);
  }
  void tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath& path) override { selected.push_back(path); }
  void tableViewAccessoryButtonTappedForRowWithIndexPath(TableView&, const IndexPath& path) override {
    accessoryTaps.push_back(path);
  }
};

class TableViewTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    window_ = makeWindow();
    source_ = std::make_shared<ListSource>();
  }

  // The source is attached before the layout, so the table has asked for its first rows by the
  // time this returns and tests can check the counts at once. The table sits at the window's
  // origin, so until it scrolls a window point is also a point in its content.
  std::shared_ptr<TableView> makeTable(TableViewStyle style = TableViewStyle::Plain) {
    auto table = std::make_shared<TableView>(Rect(0, 0, 320, 480), style);
    table->setDataSource(source_);
    table->setDelegate(source_);
    source_->table = table.get();
    window_->addSubview(table);
    table->layoutIfNeeded();
    return table;
  }

  // Texts come in the order of the visible index paths. Each of those paths must have a cell,
  // since the result is dereferenced without a check.
  std::vector<std::string> visibleTexts(TableView& table) {
    std::vector<std::string> texts;
    for (auto& path : table.indexPathsForVisibleRows()) texts.push_back(table.cellForRowAtIndexPath(path)->textLabel().text());
    return texts;
  }

  // The point is in window coordinates. Down and up follow without a wait between them, so this
  // also covers taps shorter than the highlight delay.
  void tap(Point p) {
    Finger finger(*window_);
    finger.down(p);
    finger.up();
    settle();
  }

  std::shared_ptr<Window> window_;
  std::shared_ptr<ListSource> source_;
};

TEST_F(TableViewTest, AsksOnlyForVisibleRowsAndReusesCells) {
  source_->sections = {ListSource::rows(1000)};
  auto table = makeTable();
  // 480 points of 44-point rows: rows 0 to 10.
  EXPECT_EQ(source_->cellRequests, 11);
  // 480 / 44 is 10.9, so the eleventh row, number 10, is partly in view and is the last one
  // needed.
  EXPECT_EQ(*source_->requested.rbegin(), IndexPath::forRow(10, 0));
  EXPECT_EQ(table->contentSize().height, 44000);

  // Each step of 100 points is less than a screen, so neighbouring positions share most of their
  // rows. The last offset is 5000, and 5000 / 44 = 113.6 puts row 113 at the top edge.
  for (int step = 1; step <= 50; ++step) table->setContentOffset({0, step * 100.0});
  EXPECT_EQ(table->indexPathsForVisibleRows().front(), IndexPath::forRow(113, 0));
  // Never more cells than fill the screen plus the one half in view at each end.
  EXPECT_LE(source_->cellsMade, 13);
  // At the end the view reaches 5480 points, which is row 124. Asking once for each of rows 0 to
  // 124 makes 125 requests; asking for the whole screen again at each of the 50 steps would make
  // more than 500.
  EXPECT_LT(source_->cellRequests, 140);
  // Row 500 starts at 22000 points, far below anything scrolled into view.
  EXPECT_EQ(source_->requested.count(IndexPath::forRow(500, 0)), 0u);
  EXPECT_EQ(visibleTexts(*table).front(), "row 113");
}

TEST_F(TableViewTest, BatchInsertAndDeleteKeepRowsConsistent) {
  source_->sections = {ListSource::rows(5)};
  auto table = makeTable();
  auto& rows = source_->sections[0];
  // The data is edited one step at a time, so indexes shift between the lines: with "row 1" gone,
  // "row 3" sits at index 2.
  rows.erase(rows.begin() + 1);
  rows.erase(rows.begin() + 2);  // "row 3"
  rows.insert(rows.begin(), "new first");
  table->beginUpdates();
  // Deletes in a batch name rows as they were before it, so "row 3" is 3 here although the data
  // erased it at index 2.
  table->deleteRowsAtIndexPaths({IndexPath::forRow(1, 0), IndexPath::forRow(3, 0)}, TableViewRowAnimationFade);
  // Inserts name the place in the finished list, after the deletes. The table then expects 5 - 2 +
  // 1 = 4 rows, which is what the source holds.
  table->insertRowsAtIndexPaths({IndexPath::forRow(0, 0)}, TableViewRowAnimationTop);
  table->endUpdates();
  EXPECT_FALSE(table->lastUpdateError());
  EXPECT_EQ(table->numberOfRowsInSection(0), 4);
  // Frames and alpha are compared with their final values below, so the row animations have to end
  // first.
  wait(0.5);
  EXPECT_EQ(visibleTexts(*table), (std::vector<std::string>{"new first", "row 0", "row 2", "row 4"}));
  for (auto& path : table->indexPathsForVisibleRows()) {
    EXPECT_EQ(table->cellForRowAtIndexPath(path)->frame(), table->rectForRowAtIndexPath(path));
    EXPECT_EQ(table->cellForRowAtIndexPath(path)->alpha(), 1);
  }
  // The cells of deleted rows are gone from the table once their animation is over.
  size_t cellsInTable = std::count_if(table->subviews().begin(), table->subviews().end(), [](auto& v) {
    return dynamic_cast<TableViewCell*>(v.get()) != nullptr;
  });
  EXPECT_EQ(cellsInTable, 4u);
}

// Works like the row batch, one level up: a deleted section carries its old number and an inserted
// one its new number. Removing "a" moves "b" from 1 to 0 and "c" from 2 to 1, which leaves 2 for
// "d".
TEST_F(TableViewTest, SectionInsertAndDeleteMoveTheOtherSections) {
  source_->sections = {ListSource::rows(2, "a"), ListSource::rows(2, "b"), ListSource::rows(2, "c")};
  auto table = makeTable();
  source_->sections.erase(source_->sections.begin());
  source_->sections.push_back(ListSource::rows(1, "d"));
  table->beginUpdates();
  table->deleteSections({0}, TableViewRowAnimationFade);
  table->insertSections({2}, TableViewRowAnimationFade);
  table->endUpdates();
  EXPECT_FALSE(table->lastUpdateError());
  EXPECT_EQ(table->numberOfSections(), 3);
  EXPECT_EQ(table->numberOfRowsInSection(2), 1);
  wait(0.5);
  EXPECT_EQ(visibleTexts(*table), (std::vector<std::string>{"b0", "b1", "c0", "c1", "d0"}));
}

TEST_F(TableViewTest, ChangesThatDoNotFitTheCountsAreReportedAndTheTableReloads) {
  struct Case {
    const char* name;
    // Makes a change whose announcement and data disagree, or whose index path does not exist.
    // Each case starts from one section of three rows.
    std::function<void(ListSource&, TableView&)> change;
  } cases[] = {
      {"row inserted without the data", [](ListSource&, TableView& t) {
         // The table expects 3 + 1 = 4 rows, but the source still says 3.
         t.insertRowsAtIndexPaths({IndexPath::forRow(0, 0)}, TableViewRowAnimationFade);
       }},
      {"data removed without a delete", [](ListSource& s, TableView& t) {
         // A reload changes no count, so the table still expects 3 rows and finds 2.
         s.sections[0].pop_back();
         t.reloadRowsAtIndexPaths({IndexPath::forRow(0, 0)}, TableViewRowAnimationFade);
       }},
      {"delete beyond the rows", [](ListSource& s, TableView& t) {
         // The counts agree here, 3 - 1 = 2, so comparing them is not enough: the error must come
         // from row 9 not being there.
         s.sections[0].pop_back();
         t.deleteRowsAtIndexPaths({IndexPath::forRow(9, 0)}, TableViewRowAnimationFade);
       }},
      {"section deleted without the data", [](ListSource&, TableView& t) {
         // One section less would leave none, while the source still reports one.
         t.deleteSections({0}, TableViewRowAnimationNone);
       }},
      {"section out of range", [](ListSource& s, TableView& t) {
         // Again the totals match, 1 + 1 = 2, but a list of two sections has no place for number
         // 5.
         s.sections.push_back({});
         t.insertSections({5}, TableViewRowAnimationNone);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases change the shared source, so its data is set afresh for each one.
    source_->sections = {ListSource::rows(3)};
    auto table = makeTable();
    c.change(*source_, *table);
    // An assertion rather than an expectation, because the next line reads through the optional.
    ASSERT_TRUE(table->lastUpdateError());
    EXPECT_FALSE(table->lastUpdateError()->description.empty());
    // Reloaded from the data source as it is now.
    EXPECT_EQ(table->numberOfSections(), static_cast<int>(source_->sections.size()));
    EXPECT_EQ(table->numberOfRowsInSection(0), static_cast<int>(source_->sections[0].size()));
    // The window is shared by all cases; taking the table out leaves the next one alone in it.
    table->removeFromSuperview();
  }
}

TEST_F(TableViewTest, GroupedSectionsLayOutWithTheirHeaderHeights) {
  source_->sections = {ListSource::rows(2), ListSource::rows(3), ListSource::rows(1)};
  // One title, for section 0, which makes its header 10 + 28 = 38 points high.
  source_->headerTitles = {std::string("常用"), std::nullopt, std::nullopt};
  // The delegate's 40 replaces the default 10 for section 2, which has no title.
  source_->headerHeights = {{2, 40}};
  // One taller row in the middle of section 1, so the rows after it can't be placed by multiplying
  // 44.
  source_->rowHeights = {{IndexPath::forRow(1, 1), 60}};
  auto table = makeTable(TableViewStyle::Grouped);
  // Grouped: 10-point headers and footers, 28 more under a title, unless the delegate answers.
  struct Case {
    int section;
    // Each section starts where the one before it ends. Section 0 ends at 38 + 2 * 44 + 10 = 136.
    // Section 1 adds a header of 10, rows of 44 + 60 + 44 and a footer of 10, and ends at 304.
    // Section 2 has a 40-point header, so its row starts at 344.
    double headerTop, headerHeight, firstRowTop, sectionBottom;
  } cases[] = {
      {0, 0, 38, 38, 38 + 88 + 10},
      {1, 136, 10, 146, 146 + 44 + 60 + 44 + 10},
      {2, 304, 40, 344, 344 + 44 + 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    EXPECT_EQ(table->rectForHeaderInSection(c.section), Rect(0, c.headerTop, 320, c.headerHeight));
    EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath::forRow(0, c.section)).y(), c.firstRowTop);
    EXPECT_EQ(table->rectForSection(c.section).maxY(), c.sectionBottom);
  }
  EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath::forRow(1, 1)).height(), 60);
  // The content ends with the last footer: 344 + 44 + 10 = 398.
  EXPECT_EQ(table->contentSize().height, 398);
  ASSERT_NE(table->headerViewForSection(0), nullptr);
  EXPECT_EQ(table->headerViewForSection(0)->frame(), Rect(0, 0, 320, 38));
  // Section 1 has 10 points of header space but no title, so no view is made for it.
  EXPECT_EQ(table->headerViewForSection(1), nullptr);
}

TEST_F(TableViewTest, PlainHeadersStayAtTheTopWhileTheirSectionPasses) {
  source_->sections = {ListSource::rows(20, "a"), ListSource::rows(20, "b")};
  source_->headerTitles = {std::string("A"), std::string("B")};
  auto table = makeTable();
  // A plain header with a title is 22 points high and there is no footer, so the second section
  // starts at 22 + 880 = 902.
  EXPECT_EQ(table->rectForHeaderInSection(1).y(), 22 + 20 * 44);
  table->setContentOffset({0, 300});
  ASSERT_NE(table->headerViewForSection(0), nullptr);
  // Frames are in content coordinates: a header held at the top of the screen has a y equal to the
  // content offset.
  EXPECT_EQ(table->headerViewForSection(0)->frame().y(), 300);
  // The next section's header pushes it away.
  table->setContentOffset({0, 22 + 20 * 44 - 10});
  // At offset 892 a held header would cover 892 to 914 and overlap the next one at 902. It is
  // moved up so that its bottom edge stays at 902.
  EXPECT_EQ(table->headerViewForSection(0)->frame().maxY(), 22 + 20 * 44);
}

TEST_F(TableViewTest, IndexPathAtPointAndScrollingToARow) {
  source_->sections = {ListSource::rows(100)};
  auto table = makeTable();
  EXPECT_EQ(table->indexPathForRowAtPoint({10, 0}), IndexPath::forRow(0, 0));
  // 44 * 7 + 3 = 311 lies three points inside row 7, which covers 308 to 352.
  EXPECT_EQ(table->indexPathForRowAtPoint({10, 44 * 7 + 3}), IndexPath::forRow(7, 0));
  // One point below the last row there is no row, and the answer is empty instead of the nearest
  // one.
  EXPECT_EQ(table->indexPathForRowAtPoint({10, 44 * 100 + 1}), std::nullopt);
  struct Case {
    TableViewScrollPosition position;
    // Row 50 covers 2200 to 2244. Top puts 2200 at the upper edge, middle puts its centre 2222 at
    // half the height, 2222 - 240 = 1982, and bottom puts 2244 at the lower edge, 2244 - 480 =
    // 1764.
    double offset;
  } cases[] = {
      {TableViewScrollPositionTop, 50 * 44},
      {TableViewScrollPositionMiddle, 50 * 44 + 22 - 240},
      {TableViewScrollPositionBottom, 51 * 44 - 480},
      {TableViewScrollPositionTop, 50 * 44},
  };
  // The cases share one table and run in order. Top comes again at the end so that the offset is
  // 2200 for the check after the loop, where row 52, from 2288 to 2332, already shows.
  for (const Case& c : cases) {
    table->scrollToRowAtIndexPath(IndexPath::forRow(50, 0), c.position, false);
    EXPECT_EQ(table->contentOffset().y, c.offset) << c.position;
  }
  // No position: the least movement that shows the row (here none, it shows).
  table->scrollToRowAtIndexPath(IndexPath::forRow(52, 0), TableViewScrollPositionNone, false);
  EXPECT_EQ(table->contentOffset().y, 50 * 44);
  // The last rows cannot come to the top: the offset stops at the end.
  table->scrollToRowAtIndexPath(IndexPath::forRow(99, 0), TableViewScrollPositionTop, true);
  wait(0.5);
  // Row 99 starts at 4356, but the offset can't pass 4400 - 480 = 3920.
  EXPECT_EQ(table->contentOffset().y, 100 * 44 - 480);
  EXPECT_EQ(table->indexPathsForVisibleRows().back(), IndexPath::forRow(99, 0));
}

TEST_F(TableViewTest, TapSelectsUnlessTheDelegateRefusesOrRedirects) {
  source_->sections = {ListSource::rows(5)};
  auto table = makeTable();
  // 44 * 2 + 10 = 98 falls inside row 2, which covers 88 to 132.
  tap({100, 44 * 2 + 10});
  EXPECT_EQ(source_->selected, (std::vector<IndexPath>{IndexPath::forRow(2, 0)}));
  EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath::forRow(2, 0));
  EXPECT_TRUE(table->cellForRowAtIndexPath(IndexPath::forRow(2, 0))->isSelected());

  // Set, but holding an empty path: the delegate refuses. The earlier selection of row 2 must
  // survive that, and row 3 must not stay lit.
  source_->willSelectAnswer = std::optional<IndexPath>();
  tap({100, 44 * 3 + 10});
  EXPECT_EQ(source_->selected.size(), 1u);
  EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath::forRow(2, 0));
  EXPECT_FALSE(table->cellForRowAtIndexPath(IndexPath::forRow(3, 0))->isHighlighted());

  // The tap below lands on row 0, yet row 4 is selected and reported, and row 2 loses its
  // selection because one row is selected at a time.
  source_->willSelectAnswer = std::optional<IndexPath>(IndexPath::forRow(4, 0));
  tap({100, 10});
  EXPECT_EQ(source_->selected.back(), IndexPath::forRow(4, 0));
  EXPECT_FALSE(table->cellForRowAtIndexPath(IndexPath::forRow(2, 0))->isSelected());
  EXPECT_TRUE(table->cellForRowAtIndexPath(IndexPath::forRow(4, 0))->isSelected());

  table->deselectRowAtIndexPath(IndexPath::forRow(4, 0), true);
  // The table forgets the selection at once; the cell's own state is checked after the animation
  // has had time to end.
  EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
  wait(0.5);
  EXPECT_FALSE(table->cellForRowAtIndexPath(IndexPath::forRow(4, 0))->isSelected());
}

TEST_F(TableViewTest, ATouchedRowLightsUpAfterAMomentUnlessItBecomesADrag) {
  source_->sections = {ListSource::rows(50)};
  auto table = makeTable();
  auto cell = table->cellForRowAtIndexPath(IndexPath::forRow(3, 0));
  Finger finger(*window_);
  finger.down({100, 44 * 3 + 20});
  // Handling the touch alone must not light the row. The highlight waits for kHighlightDelay, so
  // that a finger starting to scroll doesn't flash the rows it passes.
  settle();
  EXPECT_FALSE(cell->isHighlighted());
  wait(TableView::kHighlightDelay + 0.05);
  EXPECT_TRUE(cell->isHighlighted());
  finger.up();
  settle();
  EXPECT_TRUE(cell->isSelected());

  auto other = table->cellForRowAtIndexPath(IndexPath::forRow(6, 0));
  finger.down({100, 44 * 6 + 20});
  wait(0.02);
  // Thirty points up after 0.02 seconds, before the highlight is due: the touch becomes a drag and
  // the pending highlight must be dropped.
  finger.move({100, 44 * 6 - 10});
  wait(TableView::kHighlightDelay + 0.05);
  EXPECT_FALSE(other->isHighlighted());
  finger.up();
  // Long enough for any scrolling after the lift to stop. The one selection counted below is the
  // first tap's.
  wait(3);
  EXPECT_EQ(source_->selected.size(), 1u);

  // Without the delay the row lights up as soon as the touch is handled.
  table->setDelaysContentTouches(false);
  auto third = table->cellForRowAtIndexPath(IndexPath::forRow(8, 0));
  ASSERT_TRUE(third);
  // The drag has scrolled the table, so the row is no longer at 44 * 8 in the window. Its place is
  // taken from the cell itself.
  Point p = third->convertPointToView({100, 20}, nullptr);
  finger.down(p);
  settle();
  EXPECT_TRUE(third->isHighlighted());
  finger.cancel();
  settle();
  EXPECT_FALSE(third->isHighlighted());
}

TEST_F(TableViewTest, ADragIsNotATap) {
  source_->sections = {ListSource::rows(50)};
  auto table = makeTable();
  Finger finger(*window_);
  finger.down({100, 300});
  // Five moves of 30 points, 0.05 seconds apart, take the finger from 300 up to 150, crossing
  // several rows before it lifts.
  for (int i = 1; i <= 5; ++i) {
    wait(0.05);
    finger.move({100, 300.0 - 30 * i});
  }
  finger.up();
  wait(3);
  EXPECT_TRUE(source_->selected.empty());
  for (auto& cell : table->visibleCells()) EXPECT_FALSE(cell->isHighlighted());
}

TEST_F(TableViewTest, AccessoryButtonTapReachesTheDelegate) {
  source_->sections = {ListSource::rows(3)};
  auto table = makeTable();
  auto cell = table->cellForRowAtIndexPath(IndexPath::forRow(1, 0));
  cell->setAccessoryType(TableViewCellAccessoryDetailDisclosureButton);
  cell->layoutIfNeeded();
  // The accessory is found as the cell's last subview, so this depends on the cell adding nothing
  // after it. The layout above has to run first to give it its frame.
  Rect accessory = cell->convertRectToView(cell->subviews().back()->frame(), nullptr);
  tap(accessory.center());
  EXPECT_EQ(source_->accessoryTaps, (std::vector<IndexPath>{IndexPath::forRow(1, 0)}));
  // The button takes the tap for itself; the row under it must not be selected as well.
  EXPECT_TRUE(source_->selected.empty());
}

TEST_F(TableViewTest, SwipeToDeleteReachesTheDataSource) {
  source_->sections = {ListSource::rows(5)};
  source_->commitsEdits = true;
  auto table = makeTable();
  Finger finger(*window_);
  // The finger stays at y = 108, inside row 2, and moves 150 points to the left. A purely sideways
  // movement must open the delete button and leave the vertical offset alone.
  finger.down({280, 44 * 2 + 20});
  for (int i = 1; i <= 5; ++i) {
    wait(0.02);
    finger.move({280.0 - 30 * i, 44 * 2 + 20});
  }
  finger.up();
  settle();
  EXPECT_EQ(table->contentOffset().y, 0);
  auto cell = table->cellForRowAtIndexPath(IndexPath::forRow(2, 0));
  ASSERT_TRUE(cell->showingDeleteConfirmation());
  EXPECT_EQ(cell->deleteConfirmationButton()->currentTitle(), TableView::kDefaultDeleteTitle);
  // The button has just appeared, so the cell is laid out before the button's frame is used to aim
  // the tap.
  cell->layoutIfNeeded();
  // This tap runs the whole chain: the table asks the source to commit, the source erases the row
  // and calls deleteRowsAtIndexPaths, and the table ends with 4 rows and no error.
  tap(cell->convertRectToView(cell->deleteConfirmationButton()->frame(), nullptr).center());
  EXPECT_EQ(source_->committed, (std::vector<IndexPath>{IndexPath::forRow(2, 0)}));
  EXPECT_EQ(table->numberOfRowsInSection(0), 4);
  EXPECT_FALSE(table->lastUpdateError());
  wait(0.5);
  EXPECT_EQ(visibleTexts(*table), (std::vector<std::string>{"row 0", "row 1", "row 3", "row 4"}));
}

TEST_F(TableViewTest, WithoutCommittingEditsASwipeScrollsNothingAndDeletesNothing) {
  source_->sections = {ListSource::rows(5)};
  auto table = makeTable();
  Finger finger(*window_);
  // The same swipe as above on row 0, but the source does not answer for commits, so no button may
  // appear.
  finger.down({280, 30});
  for (int i = 1; i <= 5; ++i) {
    wait(0.02);
    finger.move({280.0 - 30 * i, 30});
  }
  finger.up();
  settle();
  EXPECT_FALSE(table->cellForRowAtIndexPath(IndexPath::forRow(0, 0))->showingDeleteConfirmation());
}

TEST_F(TableViewTest, EditModeDeleteControlShowsTheButtonThatCommits) {
  source_->sections = {ListSource::rows(3)};
  source_->commitsEdits = true;
  auto table = makeTable();
  // Without animation, so the shifted content can be measured right away.
  table->setEditing(true, false);
  auto cell = table->cellForRowAtIndexPath(IndexPath::forRow(0, 0));
  ASSERT_TRUE(cell->isEditing());
  cell->layoutIfNeeded();
  EXPECT_EQ(cell->contentView().frame().x(), TableViewCell::kEditingControlWidth);
  // The middle of the delete control in row 0. This first tap must bring up the confirmation and
  // delete nothing; the row goes with the second tap, on the button.
  tap({TableViewCell::kEditingControlWidth / 2, 22});
  ASSERT_TRUE(cell->showingDeleteConfirmation());
  tap(cell->convertRectToView(cell->deleteConfirmationButton()->frame(), nullptr).center());
  EXPECT_EQ(source_->committed, (std::vector<IndexPath>{IndexPath::forRow(0, 0)}));
  EXPECT_EQ(table->numberOfRowsInSection(0), 2);
  // Selection is off while editing by default.
  tap({200, 22});
  EXPECT_TRUE(source_->selected.empty());
}

TEST_F(TableViewTest, DeletedRowFadesOutOverTheAnimation) {
  source_->sections = {ListSource::rows(3)};
  auto table = makeTable();
  // Holding the cell here lets the test follow it after its row is gone from the table's counts.
  auto leaving = table->cellForRowAtIndexPath(IndexPath::forRow(1, 0));
  source_->sections[0].erase(source_->sections[0].begin() + 1);
  table->deleteRowsAtIndexPaths({IndexPath::forRow(1, 0)}, TableViewRowAnimationFade);
  // The row no longer counts, but its cell stays in the table while it fades.
  EXPECT_EQ(leaving->superview(), table.get());
  wait(0.15);
  // The presentation layer holds the value on screen at this moment; strictly between 0 and 1
  // shows that the fade is under way.
  EXPECT_GT(leaving->layer().presentation().opacity, 0.0);
  EXPECT_LT(leaving->layer().presentation().opacity, 1.0);
  wait(0.3);
  EXPECT_EQ(leaving->superview(), nullptr);
  // The next cell asked for gets the leaving one back from the pool.
  EXPECT_EQ(table->dequeueReusableCellWithIdentifier("Cell"), leaving);
}

// A list reloads when a picture or new data arrives; a finger that went down on a row before it
// and lifts there after selects that row, as long as the row is still the one it touched.
TEST_F(TableViewTest, ATapSpanningAReloadSelectsTheRowItTouched) {
  struct Case {
    const char* name;
    std::function<void(TableView&, ListSource&)> change;
    // Empty means that lifting the finger must select nothing.
    std::optional<IndexPath> selected;
  };
  const Case cases[] = {
      {"the whole list reloads", [](TableView& t, ListSource&) { t.reloadData(); }, IndexPath::forRow(2, 0)},
      {"its row reloads", [](TableView& t, ListSource&) { t.reloadRowsAtIndexPaths({IndexPath::forRow(2, 0)}, TableViewRowAnimationNone); },
       IndexPath::forRow(2, 0)},
      {"its section reloads", [](TableView& t, ListSource&) { t.reloadSections({0}, TableViewRowAnimationNone); },
       IndexPath::forRow(2, 0)},
      {"the list shrinks and the touched row's cell stays unused",
       [](TableView& t, ListSource& s) {
         // From 20 rows down to 3: row 2 is still there with the same text, so the press carries
         // over the reload.
         s.sections = {ListSource::rows(3)};
         t.reloadData();
       },
       IndexPath::forRow(2, 0)},
      {"the touched row is gone",
       [](TableView& t, ListSource& s) {
         // Two rows leave nothing at index 2, so the press has no row to return to.
         s.sections = {ListSource::rows(2)};
         t.reloadData();
       },
       std::nullopt},
      {"its row is deleted",
       [](TableView& t, ListSource& s) {
         // Another row, the former "row 3", moves up to index 2 and lies under the finger. It was
         // not the one touched, so it must not be selected.
         s.sections[0].erase(s.sections[0].begin() + 2);
         t.deleteRowsAtIndexPaths({IndexPath::forRow(2, 0)}, TableViewRowAnimationNone);
       },
       std::nullopt},
      {"a row inserted above moves it from under the finger",
       [](TableView& t, ListSource& s) {
         // The touched row is now at index 3 and "row 1" is under the finger. Neither may be
         // selected.
         s.sections[0].insert(s.sections[0].begin(), "new");
         t.insertRowsAtIndexPaths({IndexPath::forRow(0, 0)}, TableViewRowAnimationNone);
       },
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    source_->sections = {ListSource::rows(20)};
    // The source is shared by the cases, and an earlier case's selection would hide a missing one.
    source_->selected.clear();
    auto table = makeTable();
    Finger finger(*window_);
    finger.down({100, 44 * 2 + 10});
    // The finger rests long enough for the row to light up before the change arrives.
    wait(0.2);
    c.change(*table, *source_);
    settle();
    // When nothing is to be selected, the row may no longer exist, so no cell is looked up.
    if (c.selected) {
      EXPECT_TRUE(table->cellForRowAtIndexPath(*c.selected)->isHighlighted()) << "the pressed row stays lit";
    }
    finger.up();
    settle();
    if (c.selected) {
      EXPECT_EQ(source_->selected, std::vector<IndexPath>{*c.selected});
      EXPECT_TRUE(table->cellForRowAtIndexPath(*c.selected)->isSelected());
    } else {
      EXPECT_TRUE(source_->selected.empty());
    }
    table->removeFromSuperview();
  }
}

TEST_F(TableViewTest, ReloadDataAsksAgainAndKeepsTheOffsetInRange) {
  source_->sections = {ListSource::rows(100)};
  auto table = makeTable();
  table->setContentOffset({0, 3000});
  source_->sections = {ListSource::rows(5, "new ")};
  table->reloadData();
  // Five rows are 220 points high, less than the 480 of the table, so the only offset in range is
  // 0 and the old 3000 must go.
  EXPECT_EQ(table->contentOffset().y, 0);
  EXPECT_EQ(visibleTexts(*table), (std::vector<std::string>{"new 0", "new 1", "new 2", "new 3", "new 4"}));
}

}  // namespace
