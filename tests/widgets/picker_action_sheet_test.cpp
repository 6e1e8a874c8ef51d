// The picker sheet: validation, the replacement of disabled entries, the initial selections
// matched by text (also after "全部"), what Done and Cancel report, and the wheel moving off
// disabled entries and resetting the cascade, driven by drags on the hand-driven clock.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/ui/panel_presenter.hpp"
#include "platform/ui/scroll_view.hpp"
#include "tests/platform/ui/ui_test_support.hpp"
#include "widgets/gv_picker_action_sheet.hpp"

using namespace platform;

namespace {

// Builds picker sheets from nested lists and checks them in two modes: in mode 0 the columns are
// independent, in mode 1 the first column's row decides which list the second one shows. A sheet
// gets its content, mode, disabled entries and focus before it is shown, then is waited on until
// it stands still. From there a test reads the selected rows, drags a wheel or calls a button
// handler, and the answers arrive in a recording delegate. That delegate is shared by all the
// sheets of one test, so its results add up from sheet to sheet.
Value column(std::initializer_list<const char*> texts) {
  Value list = Value::array();
  for (const char* t : texts) list.push(t);
  return list;
}

// Wraps lists one level deeper. Used twice it gives the cascade's shape: the list of groups first,
// then a list holding one entry list for each group, in the same order.
Value columns(std::initializer_list<Value> lists) {
  Value all = Value::array();
  for (const auto& l : lists) all.push(l);
  return all;
}

const Value kCities = column({"北京", "上海", "广州", "深圳"});
const Value kSorts = column({"全部默认", "距离", "价格"});
// Groups and their entries.
const Value kCascade = columns({column({"美食", "酒店", "购物"}),
                                columns({column({"全部美食", "火锅", "川菜"}), column({"全部酒店", "快捷"}),
                                         column({"商场", "超市", "全部购物"})})});

// Keeps each report as its own element, so a test can check both how often Done was reported and
// with which strings.
struct Recorder : GVPickerActionSheetDelegate {
  std::vector<std::vector<std::string>> picked;
  int cancels = 0;
  void pickerActionSheetDidCancel(GVPickerActionSheet&) override { ++cancels; }
  void pickerActionSheetDidPickItems(GVPickerActionSheet&, const std::vector<std::string>& items) override {
    picked.push_back(items);
  }
};

class PickerSheetTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    window_ = makeWindow();
  }
  void TearDown() override {
    // Sheets still open are closed before the base class tears down, so none is left over for the
    // next test.
    PanelPresenter::dismissAll();
    UiTest::TearDown();
  }
  // Leaving out the disabled entries means std::nullopt, which differs from an empty list: a
  // cascade is valid with the first and invalid with the second.
  std::shared_ptr<GVPickerActionSheet> makeSheet(Value content, int mode, std::optional<IndexPaths> disabled = {},
                                                 std::vector<std::string> focus = {}) {
    auto sheet = std::make_shared<GVPickerActionSheet>(recorder_);
    sheet->setContent(std::move(content));
    sheet->setMode(mode);
    sheet->setDisabledItems(std::move(disabled));
    sheet->setInitialFocus(std::move(focus));
    return sheet;
  }
  std::shared_ptr<GVPickerActionSheet> show(std::shared_ptr<GVPickerActionSheet> sheet) {
    sheet->showInView(*window_);
    // Lets the sheet finish appearing, so the frames and selections read afterwards are settled
    // ones.
    wait(1);
    return sheet;
  }
  std::vector<int> selections(GVPickerActionSheet& sheet) {
    std::vector<int> rows;
    for (int c = 0; c < sheet.pickerView()->numberOfComponents(); ++c) {
      rows.push_back(sheet.pickerView()->selectedRowInComponent(c));
    }
    return rows;
  }
  // A slow drag of the wheel in `component` by `rows` rows upwards, held still before lifting.
  void dragWheel(GVPickerActionSheet& sheet, int component, int rows) {
    std::vector<View*> wheels;
    for (const auto& v : sheet.pickerView()->subviews()) {
      if (dynamic_cast<ScrollView*>(v.get())) wheels.push_back(v.get());
    }
    // Sorted by x so that index 0 is the leftmost wheel, whatever order the picker holds its
    // subviews in.
    std::sort(wheels.begin(), wheels.end(), [](View* a, View* b) { return a->frame().x() < b->frame().x(); });
    // A failed assertion leaves only this helper; the calling test goes on to its own checks.
    ASSERT_LT(component, static_cast<int>(wheels.size()));
    View* wheel = wheels[component];
    // A null target view converts to window coordinates, which the finger works in.
    const Point start = wheel->convertPointToView(wheel->bounds().center(), nullptr);
    ASSERT_NE(sheet.window(), nullptr);
    Finger finger(*sheet.window());
    finger.down(start);
    // Ten moves a row, 0.05 seconds apart: two rows take 20 moves and one second. The lower bound
    // of 1 keeps the step count above zero.
    const int steps = 10 * std::max(rows, 1);
    for (int i = 1; i <= steps; ++i) {
      wait(0.05);
      // The last move, with i equal to steps, covers exactly the wanted number of rows. Moving the
      // finger up brings higher rows to the middle.
      finger.move(Point{start.x, start.y - GVPickerActionSheet::kRowHeight * rows * i / steps});
    }
    wait(0.3);
    finger.up();
    // Long enough for the wheel to settle and for a further move off a disabled entry to end.
    wait(3);
  }

  std::shared_ptr<Window> window_;
  std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
};

TEST_F(PickerSheetTest, ValidationOfContentModeAndDisabledEntries) {
  struct Case {
    const char* name;
    Value content;
    int mode;
    std::optional<IndexPaths> disabled;
    bool valid;
    int modeAfter;
  };
  // A column needs at least one enabled entry: disabling row 3 of four passes, disabling both rows
  // of a pair fails. A cascade needs an entry list for each group, so two groups with one list
  // fail. In mode 7 even empty content passes.
  const std::vector<Case> cases = {
      {"columns", columns({kCities, kSorts}), 0, std::nullopt, true, 0},
      {"no columns", Value::array(), 0, std::nullopt, false, 0},
      {"a column that is not a list", columns({kCities, Value("x")}), 0, std::nullopt, false, 0},
      {"single column turns a cascade into columns", columns({kCities}), 1, IndexPaths{{0, 1}}, true, 0},
      {"disabled with a neighbour", columns({kCities}), 0, IndexPaths{{0, 3}}, true, 0},
      {"whole column disabled", columns({column({"甲", "乙"})}), 0, IndexPaths{{0, 0}, {0, 1}}, false, 0},
      {"cascade", kCascade, 1, std::nullopt, true, 1},
      {"cascade with disabled items set, even none", kCascade, 1, IndexPaths{}, false, 1},
      {"cascade with a missing group", columns({column({"美食", "酒店"}), columns({column({"火锅"})})}), 1,
       std::nullopt, false, 1},
      {"cascade whose entries are not lists", columns({column({"美食"}), column({"火锅"})}), 1, std::nullopt, false,
       1},
      {"any other mode", Value::array(), 7, std::nullopt, true, 7},
  };
  for (const auto& c : cases) {
    auto sheet = makeSheet(c.content, c.mode, c.disabled);
    EXPECT_EQ(sheet->isValidate(), c.valid) << c.name;
    // Read after validating. The single column asked for mode 1 and ends in mode 0, which is why
    // it may have disabled entries.
    EXPECT_EQ(sheet->mode(), c.modeAfter) << c.name;
  }
}

TEST_F(PickerSheetTest, DisabledEntriesAreReplacedByTheNearestEnabledOne) {
  struct Case {
    IndexPaths disabled;
    IndexPath item;
    std::optional<int> replacement;
  };
  // The search goes down first and turns upwards only when nothing enabled is left below. With
  // rows 2 and 3 disabled, row 3 has nothing below it and row 2 is out, so row 1 is taken.
  const std::vector<Case> cases = {
      {{{0, 1}}, {0, 1}, 2},               // the next one below
      {{{0, 1}, {0, 2}}, {0, 1}, 3},       // past a run of disabled ones
      {{{0, 3}}, {0, 3}, 2},               // at the end: the nearest above
      {{{0, 2}, {0, 3}}, {0, 3}, 1},
      {{{0, 1}}, {0, 2}, std::nullopt},    // not disabled
      {{{1, 0}}, {1, 0}, std::nullopt},    // no such column
      {{{0, 9}}, {0, 9}, std::nullopt},    // past the column's end
  };
  for (const auto& c : cases) {
    auto sheet = makeSheet(columns({kCities}), 0, c.disabled);
    // The sheet is never shown here: the answer comes from the content and the disabled list
    // alone. The section is the column and the row is the entry.
    auto found = sheet->reselectedForItem(c.item);
    ASSERT_EQ(found.has_value(), c.replacement.has_value()) << c.item.row;
    if (found) {
      EXPECT_EQ(found->row, *c.replacement);
      EXPECT_EQ(found->section, c.item.section);
    }
  }
}

TEST_F(PickerSheetTest, InitialSelectionsMatchTextsAlsoAfterAll) {
  struct Case {
    const char* name;
    Value content;
    int mode;
    std::vector<std::string> focus;
    std::optional<IndexPaths> disabled;
    std::vector<int> rows;
  };
  // In columns the focus needs one text per column: "广州" alone for two columns gives {0, 0}, not
  // {2, 0}. A cascade accepts a single text: "购物" finds "全部购物" at row 2 of group 2. If the entry
  // is absent, as "服装" is, the group is kept and its first entry selected.
  const std::vector<Case> cases = {
      {"texts in each column", columns({kCities, kSorts}), 0, {"广州", "价格"}, std::nullopt, {2, 2}},
      {"a text found after 全部", columns({kCities, kSorts}), 0, {"深圳", "默认"}, std::nullopt, {3, 0}},
      {"absent text selects the first", columns({kCities, kSorts}), 0, {"天津", "距离"}, std::nullopt, {0, 1}},
      {"count not matching the columns", columns({kCities, kSorts}), 0, {"广州"}, std::nullopt, {0, 0}},
      {"a disabled focus moves on", columns({kCities}), 0, {"上海"}, IndexPaths{{0, 1}}, {2}},
      {"cascade finds the entry's group", kCascade, 1, {"酒店", "快捷"}, std::nullopt, {1, 1}},
      {"cascade by 全部", kCascade, 1, {"购物"}, std::nullopt, {2, 2}},
      {"cascade falls back to the group", kCascade, 1, {"购物", "服装"}, std::nullopt, {2, 0}},
      {"cascade without focus", kCascade, 1, {}, std::nullopt, {0, 0}},
  };
  for (const auto& c : cases) {
    auto sheet = show(makeSheet(c.content, c.mode, c.disabled, c.focus));
    EXPECT_EQ(selections(*sheet), c.rows) << c.name;
    // Each sheet is closed before the next one opens on the same window.
    sheet->dismissWithClickedButtonIndex(0, false);
  }
}

TEST_F(PickerSheetTest, DoneReportsThePickedStringsAndCancelReportsNone) {
  auto columnsSheet = show(makeSheet(columns({kCities, kSorts}), 0, std::nullopt, {"上海", "距离"}));
  // The sheet sits at the bottom of the 480-point window: 480 - 216 - 44 = 220, with a height of
  // 260.
  EXPECT_EQ(columnsSheet->frame(), Rect(0, 480 - 216 - 44, 320, 216 + 44));
  columnsSheet->handleRightButton();
  wait(1);
  ASSERT_EQ(recorder_->picked.size(), 1u);
  EXPECT_EQ(recorder_->picked[0], (std::vector<std::string>{"上海", "距离"}));
  EXPECT_EQ(columnsSheet->superview(), nullptr);

  // The focus names only the entry, yet the report holds the group as well, found from the
  // content.
  auto cascade = show(makeSheet(kCascade, 1, std::nullopt, {"川菜"}));
  cascade->handleRightButton();
  wait(1);
  ASSERT_EQ(recorder_->picked.size(), 2u);
  EXPECT_EQ(recorder_->picked[1], (std::vector<std::string>{"美食", "川菜"}));

  auto cancelled = show(makeSheet(kCascade, 1));
  cancelled->handleLeftButton();
  wait(1);
  EXPECT_EQ(recorder_->cancels, 1);
  // Still the two reports from before: Cancel adds no pick, not even an empty one.
  EXPECT_EQ(recorder_->picked.size(), 2u);
}

TEST_F(PickerSheetTest, DragsLandOnEnabledEntriesAndResetTheCascade) {
  struct Case {
    const char* name;
    Value content;
    int mode;
    std::optional<IndexPaths> disabled;
    std::vector<std::string> focus;
    int component;
    int rows;
    std::vector<int> selected;
  };
  // From row 0, two rows down lands on disabled row 2 and moves on to 3. In the third case the
  // first column stands at 1 without being dragged, because its row 0 is disabled. In the last,
  // "川菜" starts at {0, 2}; group 1 has only two entries, so keeping row 2 would point past its
  // end.
  const std::vector<Case> cases = {
      {"onto a disabled entry: the next one", columns({kCities}), 0, IndexPaths{{0, 2}}, {}, 0, 2, {3}},
      {"onto the disabled last entry: the one above", columns({kCities}), 0, IndexPaths{{0, 3}}, {"广州"}, 0, 1, {2}},
      {"an enabled entry stays", columns({kCities, kSorts}), 0, IndexPaths{{0, 0}}, {}, 1, 1, {1, 1}},
      {"a new group starts at its first entry", kCascade, 1, std::nullopt, {"川菜"}, 0, 1, {1, 0}},
  };
  for (const auto& c : cases) {
    auto sheet = show(makeSheet(c.content, c.mode, c.disabled, c.focus));
    dragWheel(*sheet, c.component, c.rows);
    EXPECT_EQ(selections(*sheet), c.selected) << c.name;
    sheet->dismissWithClickedButtonIndex(0, false);
    wait(1);
  }
}

}  // namespace
