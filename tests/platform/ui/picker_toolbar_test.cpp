// Pickers (rows, reused row views, selection by program and by flicking) and toolbars
// (item layout and actions).
#include <gtest/gtest.h>

#include "platform/ui/label.hpp"
#include "platform/ui/picker_view.hpp"
#include "platform/ui/toolbar.hpp"
#include "ui_test_support.hpp"

using namespace platform;

namespace {

// One object serves as data source and delegate. Tests change its columns directly, so the picker
// has to be told to reload afterwards.
struct Wheels : PickerViewDataSource, PickerViewDelegate {
  std::vector<std::vector<std::string>> columns;
  std::vector<std::pair<int, int>> selected;  // (row, component)
  // Both counters move only while useViews is on, because the view method returns before them
  // otherwise.
  int viewsAsked = 0, viewsReused = 0;
  bool useViews = false;

  int numberOfComponentsInPickerView(PickerView&) override { return static_cast<int>(columns.size()); }
  int pickerViewNumberOfRowsInComponent(PickerView&, int c) override { return static_cast<int>(columns[static_cast<size_t>(c)].size()); }
  std::optional<double> pickerViewRowHeightForComponent(PickerView&, int) override { return 40; }
  std::optional<double> pickerViewWidthForComponent(PickerView&, int c) override {
    // Two columns get fixed widths, 120 and 160. With any other number of columns the answer is
    // empty and the width is left to the picker.
    return columns.size() == 2 ? std::optional<double>(c == 0 ? 120 : 160) : std::nullopt;
  }
  std::optional<std::string> pickerViewTitleForRow(PickerView&, int row, int c) override {
    return columns[static_cast<size_t>(c)][static_cast<size_t>(row)];
  }
  std::shared_ptr<View> pickerViewViewForRow(PickerView&, int row, int c, std::shared_ptr<View> reusing) override {
    // With no view given, the picker shows the row's title in a label of its own.
    if (!useViews) return nullptr;
    ++viewsAsked;
    // The cast gives null both when there is nothing to reuse and when the view is not a label.
    // Either way a new label is made.
    auto label = std::dynamic_pointer_cast<Label>(reusing);
    if (label) {
      ++viewsReused;
    } else {
      label = std::make_shared<Label>(Rect(0, 0, 100, 40));
    }
    // Set on both paths, since a reused label still carries the text of its former row.
    label->setText(columns[static_cast<size_t>(c)][static_cast<size_t>(row)]);
    return label;
  }
  void pickerViewDidSelectRow(PickerView&, int row, int c) override { selected.push_back({row, c}); }
};

// The toolbar tests use this fixture too, for its window; the wheels are of no concern to them.
class PickerTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    window_ = makeWindow();
    wheels_ = std::make_shared<Wheels>();
    for (int c = 0; c < 2; ++c) {
      std::vector<std::string> rows;
      // Each text names its wheel and row, such as "1:7" for row 7 of the right wheel, so a mix-up
      // would show in the text.
      for (int r = 0; r < 30; ++r) rows.push_back(std::to_string(c) + ":" + std::to_string(r));
      wheels_->columns.push_back(rows);
    }
  }
  std::shared_ptr<PickerView> makePicker() {
    auto picker = std::make_shared<PickerView>(Rect(0, 200, 320, 216));
    picker->setDataSource(wheels_);
    picker->setDelegate(wheels_);
    window_->addSubview(picker);
    // Laying out at once builds the row views, so tests can ask for them straight away. Whatever
    // affects the first views, such as useViews, must therefore be set before makePicker.
    picker->layoutIfNeeded();
    return picker;
  }
  std::shared_ptr<Window> window_;
  std::shared_ptr<Wheels> wheels_;
};

TEST_F(PickerTest, ComponentsTakeTheirWidthsAndRowsTheirHeights) {
  auto picker = makePicker();
  EXPECT_EQ(picker->numberOfComponents(), 2);
  EXPECT_EQ(picker->numberOfRowsInComponent(1), 30);
  EXPECT_EQ(picker->rowSizeForComponent(0), (Size{120, 40}));
  EXPECT_EQ(picker->rowSizeForComponent(1), (Size{160, 40}));
  EXPECT_EQ(picker->selectedRowInComponent(0), 0);
  // There are components 0 and 1 only; asking for a third gives -1.
  EXPECT_EQ(picker->selectedRowInComponent(2), -1);
  // The selected row sits in the middle band.
  View* row = picker->viewForRow(0, 0);
  ASSERT_NE(row, nullptr);
  // The row lies inside a wheel, so its bounds are converted to the picker's coordinates before
  // comparing. The picker is 216 high, which puts the middle at 108.
  Rect inPicker = row->convertRectToView(row->bounds(), picker.get());
  EXPECT_EQ(inPicker.midY(), 108);
  EXPECT_EQ(dynamic_cast<Label*>(row)->text(), "0:0");
}

TEST_F(PickerTest, SelectRowByProgramDoesNotTellTheDelegate) {
  auto picker = makePicker();
  picker->selectRow(7, 1, false);
  EXPECT_EQ(picker->selectedRowInComponent(1), 7);
  // Row 99 is past the end and is held to the last of the 30 rows, 29.
  picker->selectRow(99, 0, false);
  EXPECT_EQ(picker->selectedRowInComponent(0), 29);
  View* row = picker->viewForRow(7, 1);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->convertRectToView(row->bounds(), picker.get()).midY(), 108);
  picker->selectRow(3, 1, true);
  // The animation runs on the test clock, and half a second is enough for it to end. The delegate
  // must stay silent even then.
  wait(0.5);
  EXPECT_EQ(picker->selectedRowInComponent(1), 3);
  EXPECT_TRUE(wheels_->selected.empty());
}

TEST_F(PickerTest, AFlickSettlesOnARowAndTellsTheDelegateOnce) {
  auto picker = makePicker();
  Finger finger(*window_);
  // The right wheel, upwards.
  finger.down({220, 380});
  for (int i = 1; i <= 5; ++i) {
    wait(0.02);
    // Five moves of 20 points carry the finger 100 points, two and a half rows of 40. It starts at
    // 380, inside the picker's 200 to 416.
    finger.move({220, 380.0 - 20 * i});
  }
  finger.up();
  // Time for the wheel to coast out and come to rest; the delegate is told once, with the final
  // row.
  wait(3);
  ASSERT_EQ(wheels_->selected.size(), 1u);
  EXPECT_EQ(wheels_->selected[0].second, 1);
  int row = wheels_->selected[0].first;
  EXPECT_GT(row, 2);
  EXPECT_EQ(picker->selectedRowInComponent(1), row);
  View* view = picker->viewForRow(row, 1);
  ASSERT_NE(view, nullptr);
  // The wheel has to stop with a row exactly in the middle band, not between two rows.
  EXPECT_NEAR(view->convertRectToView(view->bounds(), picker.get()).midY(), 108, 0.01);
  EXPECT_EQ(picker->selectedRowInComponent(0), 0);
}

TEST_F(PickerTest, RowViewsAreReusedAndReloadAsksAgain) {
  wheels_->useViews = true;
  auto picker = makePicker();
  int first = wheels_->viewsAsked;
  EXPECT_GT(first, 0);
  // Jumping to row 20 needs other rows than the first ones shown, which gives the picker old views
  // to hand back.
  picker->selectRow(20, 0, false);
  EXPECT_GT(wheels_->viewsReused, 0);
  // The data changes behind the picker's back, and reloading must fetch the new text while keeping
  // row 20 selected.
  wheels_->columns[0][20] = "changed";
  picker->reloadComponent(0);
  EXPECT_EQ(picker->selectedRowInComponent(0), 20);
  EXPECT_EQ(dynamic_cast<Label*>(picker->viewForRow(20, 0))->text(), "changed");
  // The right wheel shrinks to two rows. Its selected row, 0, still exists, and the left wheel
  // must keep its own.
  wheels_->columns[1].resize(2);
  picker->reloadAllComponents();
  EXPECT_EQ(picker->numberOfRowsInComponent(1), 2);
  EXPECT_EQ(picker->selectedRowInComponent(0), 20);
}

TEST_F(PickerTest, ToolbarSpreadsItemsAndRunsTheirActions) {
  int cancelled = 0, done = 0;
  auto cancel = std::make_shared<BarButtonItem>(BarButtonSystemItemCancel, [&](BarButtonItem&) { ++cancelled; });
  auto space = std::make_shared<BarButtonItem>(BarButtonSystemItemFlexibleSpace);
  auto doneItem = std::make_shared<BarButtonItem>(BarButtonSystemItemDone, [&](BarButtonItem&) { ++done; });
  auto toolbar = std::make_shared<Toolbar>(Rect(0, 0, 320, 44));
  toolbar->setItems({cancel, space, doneItem});
  window_->addSubview(toolbar);
  toolbar->layoutIfNeeded();
  EXPECT_EQ(cancel->title(), "取消");
  EXPECT_EQ(doneItem->title(), "完成");
  EXPECT_EQ(doneItem->style(), BarButtonItemStyle::Done);
  View* left = toolbar->viewForItem(*cancel);
  View* right = toolbar->viewForItem(*doneItem);
  ASSERT_TRUE(left && right);
  // A flexible space takes up room but has no view. It pushes the Done item to the far margin.
  EXPECT_EQ(toolbar->viewForItem(*space), nullptr);
  EXPECT_EQ(left->frame().x(), Toolbar::kEdgeMargin);
  EXPECT_EQ(right->frame().maxX(), 320 - Toolbar::kEdgeMargin);

  Finger finger(*window_);
  // The toolbar starts at the window's origin, so a position in the toolbar is also one in the
  // window.
  finger.down(right->frame().center());
  finger.up();
  settle();
  EXPECT_EQ(done, 1);
  EXPECT_EQ(cancelled, 0);

  doneItem->setEnabled(false);
  // The view is asked for again after the item has changed, rather than relying on the earlier
  // pointer.
  right = toolbar->viewForItem(*doneItem);
  toolbar->layoutIfNeeded();
  finger.down(right->frame().center());
  finger.up();
  settle();
  // The tap on the disabled item leaves the count from the first tap as it was.
  EXPECT_EQ(done, 1);
}

TEST_F(PickerTest, ToolbarFixedSpacesAndCustomViewsKeepTheirWidths) {
  auto custom = std::make_shared<View>(Rect(0, 0, 50, 30));
  auto fixed = std::make_shared<BarButtonItem>(BarButtonSystemItemFixedSpace);
  fixed->setWidth(40);
  // An item made from a view takes its width from that view, here 50.
  auto item = std::make_shared<BarButtonItem>(custom);
  auto toolbar = std::make_shared<Toolbar>(Rect(0, 0, 320, 44));
  toolbar->setItems({fixed, item});
  // The two items take 40 + 50 = 90 points. Half of the remaining 206 is 103, and the custom view
  // starts another 40 further on, after the fixed space. Its height of 30 in a bar of 44 leaves 7
  // above and below.
  toolbar->layoutIfNeeded();
  // Without flexible space the items sit in the middle: 90 points of 296.
  EXPECT_EQ(custom->frame(), Rect(Toolbar::kEdgeMargin + (296 - 90) / 2.0 + 40, 7, 50, 30));
}

}  // namespace
