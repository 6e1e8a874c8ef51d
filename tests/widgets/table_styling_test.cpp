// Table styling: the group rule's image names, the cell colours and background views, the
// table and cell found around a view, list-button backgrounds and the cell button.
#include <gtest/gtest.h>

#include "platform/graphics/image_library.hpp"
#include "platform/ui/window.hpp"
#include "tests/platform/ui/ui_test_support.hpp"
#include "widgets/gv_cell_background.hpp"
#include "widgets/gv_color.hpp"
#include "widgets/gv_table_view.hpp"
#include "widgets/gv_table_view_button.hpp"
#include "widgets/qbk_button.hpp"

using namespace platform;

namespace {

using TableStylingTest = UiTest;

// One row gets the single piece. From two rows on, the first is up, the last is down and the rest
// are mid, so five rows have three mids. An empty group has no endings.
TEST_F(TableStylingTest, GroupRule) {
  using Endings = std::vector<std::string_view>;
  EXPECT_EQ(GVTableView::groupEndings(0), Endings{});
  EXPECT_EQ(GVTableView::groupEndings(1), Endings{"_sol"});
  // The extra parentheses keep the macro from splitting the braced list at its commas.
  EXPECT_EQ(GVTableView::groupEndings(2), (Endings{"_up", "_down"}));
  EXPECT_EQ(GVTableView::groupEndings(5), (Endings{"_up", "_mid", "_mid", "_mid", "_down"}));
  EXPECT_EQ(GVTableView::defaultGroupPrefix(false), "info_button_list");
  EXPECT_EQ(GVTableView::defaultGroupPrefix(true), "info_button_list7");

  // The cells get the named images, stretchable from 15 and 4, on a clear background.
  GVTableView::Cells cells;
  for (int i = 0; i < 3; ++i) {
    // The subtitle style matters: the detail label is read further down and has to exist.
    cells.push_back(std::make_shared<TableViewCell>(TableViewCellStyleSubtitle, "c"));
    // Gives the cell a colour beforehand, so that finding none afterwards proves the formatting
    // removed it.
    cells.back()->setBackgroundColor(Color::white(1));
  }
  GVTableView::formatCellsBackground(cells, "info_button_list");
  const char* names[] = {"info_button_list_up", "info_button_list_mid", "info_button_list_down"};
  for (size_t i = 0; i < cells.size(); ++i) {
    auto* background = dynamic_cast<GVCellBackground*>(cells[i]->backgroundView().get());
    ASSERT_TRUE(background);
    ASSERT_TRUE(background->image());
    // Compared by size, since the cell carries a stretchable form of the picture. The list60
    // picture at the end is compared directly.
    EXPECT_EQ(background->image()->size(), imageNamed(std::string(names[i]) + ".png")->size()) << names[i];
    EXPECT_EQ(background->image()->leftCapWidth(), 15);
    auto* pressed = dynamic_cast<ImageView*>(cells[i]->selectedBackgroundView().get());
    ASSERT_TRUE(pressed && pressed->image()) << names[i];
    EXPECT_FALSE(cells[i]->backgroundColor().has_value());
    EXPECT_EQ(cells[i]->textLabel().textColor(), GVColor::blackTextColor());
    EXPECT_EQ(cells[i]->detailTextLabel()->textColor(), GVColor::grayTextColor());
  }
  // The no-select form shows the normal image when pressed too.
  TableViewCell plain;
  // Takes a single cell on the stack, outside any table or group.
  GVTableView::formatCell60NOSelectBackground(plain);
  auto* normal = dynamic_cast<ImageView*>(plain.backgroundView().get());
  auto* pressed = dynamic_cast<ImageView*>(plain.selectedBackgroundView().get());
  ASSERT_TRUE(normal && pressed);
  EXPECT_EQ(normal->image(), pressed->image());
  EXPECT_EQ(normal->image(), imageNamed("list60.png"));
}

// On the new look a frame indented by 10 moves to x = 0 but keeps its width of 300; it is shifted,
// not widened. An x already left of zero stays as it is, and the old look changes nothing.
TEST_F(TableStylingTest, CellBackgroundFrameOnTheNewLook) {
  EXPECT_EQ(GVCellBackground::adjustedFrame(Rect(10, 0, 300, 44), true), Rect(0, 0, 300, 44));
  EXPECT_EQ(GVCellBackground::adjustedFrame(Rect(10, 0, 300, 44), false), Rect(10, 0, 300, 44));
  EXPECT_EQ(GVCellBackground::adjustedFrame(Rect(-4, 2, 300, 44), true), Rect(-4, 2, 300, 44));
}

TEST_F(TableStylingTest, RelatedTableAndCell) {
  auto table = std::make_shared<TableView>(Rect(0, 0, 320, 400));
  auto cell = std::make_shared<TableViewCell>();
  table->addSubview(cell);
  // Three levels up from `deep` is the cell; four levels up from `deeper`.
  auto a = std::make_shared<View>(), b = std::make_shared<View>(), deep = std::make_shared<View>(),
       deeper = std::make_shared<View>();
  cell->addSubview(a);
  a->addSubview(b);
  b->addSubview(deep);
  deep->addSubview(deeper);
  // The search stops after three parents: deep goes b, a, cell and finds it, while deeper would
  // need a fourth. The table search has the same reach, so b finds the table through a and cell,
  // and deep does not. Adding a wrapper view to a cell can therefore turn a result into null.
  EXPECT_EQ(GVTableView::getRelatedTableViewCell(*deep), cell.get());
  EXPECT_EQ(GVTableView::getRelatedTableViewCell(*deeper), nullptr);
  EXPECT_EQ(GVTableView::getRelatedTableView(*b), table.get());
  EXPECT_EQ(GVTableView::getRelatedTableView(*deep), nullptr);

  // The cell button walks all the way up, but not past a window.
  auto button = std::make_shared<GVTableViewButton>(Rect(0, 0, 40, 40));
  deeper->addSubview(button);
  // The cell is five parents up here, beyond the reach of the fixed search above.
  EXPECT_EQ(button->cell(), cell.get());
  auto window = makeWindow();
  auto loose = std::make_shared<GVTableViewButton>(Rect(0, 0, 40, 40));
  window->addSubview(loose);
  EXPECT_EQ(loose->cell(), nullptr);
  // The context is read back by exact type. A bare literal would be stored as a character pointer,
  // and the cast to std::string would throw.
  button->setContext(std::string("poi-1"));
  EXPECT_EQ(std::any_cast<std::string>(button->context()), "poi-1");
}

// The flag starts off, goes on with the finger down and must go off again on release. The touch at
// 30, 30 lies inside the button, which spans 10 to 70 across and 10 to 50 down.
TEST_F(TableStylingTest, CellButtonDarkensOnlyWhileTouched) {
  auto window = makeWindow();
  auto button = std::make_shared<GVTableViewButton>(Rect(10, 10, 60, 40));
  window->addSubview(button);
  EXPECT_FALSE(button->adjustsImageWhenHighlighted());
  Finger finger(*window);
  finger.down({30, 30});
  settle();
  EXPECT_TRUE(button->adjustsImageWhenHighlighted());
  finger.up();
  settle();
  EXPECT_FALSE(button->adjustsImageWhenHighlighted());
}

// The four functions share one signature, so a table of pointers runs them through the same
// checks. The boolean says whether the button also gets a pressed look.
TEST_F(TableStylingTest, ListButtonBackgrounds) {
  struct Case {
    void (*make)(Button&, bool);
    const char* piece;
  };
  const Case cases[] = {{&QBKButton::makeTopButtonBk, "up"},
                        {&QBKButton::makeMidVerButtonBk, "mid"},
                        {&QBKButton::makeBottomButtonBk, "down"},
                        {&QBKButton::makeSingleVerButtonBk, "sol"}};
  for (const auto& c : cases) {
    for (bool withEvent : {true, false}) {
      Button button;
      c.make(button, withEvent);
      auto normal = button.backgroundImageForState(ControlStateNormal);
      ASSERT_TRUE(normal) << c.piece;
      const Size size = imageNamed(std::string("info_button_list_") + c.piece + ".png")->size();
      EXPECT_EQ(normal->size(), size);
      EXPECT_TRUE(normal->isResizable());
      // Leaves a strip two points wide in the middle to stretch: a picture 20 wide gets an inset
      // of 9. The same rule holds from the top.
      EXPECT_DOUBLE_EQ(normal->capInsets().left, (size.width - 2) / 2);
      EXPECT_DOUBLE_EQ(normal->capInsets().top, (size.height - 2) / 2);
      // Without the pressed look the highlighted state shows the normal background.
      EXPECT_EQ(button.backgroundImageForState(ControlStateHighlighted) == normal, !withEvent) << c.piece << withEvent;
    }
  }
  // Image above the title.
  Button button(Rect(0, 0, 80, 80));
  button.setImage(Image::withColor(Color::black(), {30, 20}), ControlStateNormal);
  button.setTitle("收藏", ControlStateNormal);
  button.layoutIfNeeded();
  // Read before the adjustment, because new insets can move or resize the title in a later layout.
  // The layout call above gives the label its size.
  const Size title = button.titleLabel().frame().size;
  QBKButton::makeImageTitleAdjust(button);
  // The title is pulled left by the image's width of 30 and down by its height of 20. The image is
  // pulled up and right by the title's size, so both end up on one centre line.
  EXPECT_EQ(button.titleEdgeInsets(), (EdgeInsets{0, -30, -20, 0}));
  EXPECT_EQ(button.imageEdgeInsets(), (EdgeInsets{-title.height, 0, 0, -title.width}));
}

}  // namespace
