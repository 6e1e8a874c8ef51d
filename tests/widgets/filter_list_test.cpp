// The filter list: content kinds, list heights, choosing in one and two levels, selection from
// outside and cancelling by a tap on the dimmed area; and the pass-through views it sits among.
#include <gtest/gtest.h>

#include "platform/ui/label.hpp"
#include "platform/ui/screen.hpp"
#include "tests/platform/ui/ui_test_support.hpp"
#include "widgets/gv_filter_list_view.hpp"
#include "widgets/gv_passthrough_scroll_view.hpp"
#include "widgets/gv_passthrough_view.hpp"

using namespace platform;

namespace {

class Listener : public GVFilterListViewDelegate {
 public:
  void cancelSelect(GVFilterListView&) override { ++cancels; }
  void didSelectAtIndex(GVFilterListView&, int32_t l1, int32_t l2) override { choices.push_back({l1, l2}); }
  int cancels = 0;
  std::vector<std::pair<int32_t, int32_t>> choices;
};

std::shared_ptr<GVFilterListItem> item(std::string name, std::optional<std::vector<std::string>> second) {
  return std::make_shared<GVFilterListItem>(GVFilterListItem{std::move(name), std::move(second)});
}

class FilterListTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Screen::mainScreen().setBounds(Rect(0, 0, 320, 480));
    window = makeWindow();
    list = std::make_shared<GVFilterListView>(Rect(0, 0, 320, 400));
    listener = std::make_shared<Listener>();
    list->setDelegate(listener);
    list->showInView(*window, nullptr);
  }
  void TearDown() override {
    Screen::mainScreen().setBounds(Rect(0, 0, 320, 568));
    UiTest::TearDown();
  }
  void tap(Point p) {
    Finger finger(*window);
    finger.down(p);
    wait(0.05);
    finger.up();
    wait(0.3);
  }
  std::string l2Text(int row) {
    auto cell = list->l2TableView().cellForRowAtIndexPath(IndexPath::forRow(row, 0));
    if (!cell) return "?";
    auto* label = dynamic_cast<Label*>(cell->contentView().viewWithTag(GVFilterListView::kLabelTag));
    return label ? label->text() : "?";
  }

  std::shared_ptr<Window> window;
  std::shared_ptr<GVFilterListView> list;
  std::shared_ptr<Listener> listener;
};

TEST_F(FilterListTest, OneListOfStrings) {
  list->setArray({std::string("默认排序"), std::string("离我最近"), std::string("评价最高")});
  list->layoutIfNeeded();
  EXPECT_TRUE(list->isLevel1());
  EXPECT_EQ(list->l1TableView().frame(), Rect(0, 0, 320, 120));
  EXPECT_TRUE(list->l2TableView().isHidden());
  // Content of another kind is ignored.
  list->setArray({std::monostate{}});
  list->setArray({});
  EXPECT_EQ(list->arr().size(), 3u);

  tap({100, 60});
  ASSERT_EQ(listener->choices.size(), 1u);
  EXPECT_EQ(listener->choices[0], (std::pair<int32_t, int32_t>{1, -1}));
  EXPECT_FALSE(list->isHidden());  // the owner hides it
  EXPECT_EQ(listener->cancels, 0);

  // A tap below the lists, on the dimmed area, cancels and hides.
  tap({100, 300});
  EXPECT_EQ(listener->cancels, 1);
  EXPECT_TRUE(list->isHidden());
}

TEST_F(FilterListTest, TwoLevels) {
  list->setArray({item("全部区域", std::nullopt), item("海淀区", std::vector<std::string>{"中关村", "五道口", "上地"}),
                  item("朝阳区", std::vector<std::string>{})});
  list->layoutIfNeeded();
  EXPECT_FALSE(list->isLevel1());
  EXPECT_EQ(list->l1TableView().frame(), Rect(0, 0, 160, 120));
  EXPECT_EQ(list->l2TableView().frame().height(), 0);  // entry 0 has no second level

  // An entry without a second level is chosen at once.
  tap({80, 20});
  ASSERT_EQ(listener->choices.size(), 1u);
  EXPECT_EQ(listener->choices[0], (std::pair<int32_t, int32_t>{0, -1}));

  // An entry with one shows it on the right; the choice comes with the second-level row.
  tap({80, 60});
  EXPECT_EQ(listener->choices.size(), 1u);
  list->layoutIfNeeded();
  EXPECT_EQ(list->l2TableView().frame(), Rect(160, 0, 160, 120));
  EXPECT_EQ(l2Text(1), "五道口");
  tap({240, 100});
  ASSERT_EQ(listener->choices.size(), 2u);
  EXPECT_EQ(listener->choices[1], (std::pair<int32_t, int32_t>{1, 2}));

  // An empty second level: a list of height 0, nothing reported until a row is chosen.
  tap({80, 100});
  list->layoutIfNeeded();
  EXPECT_EQ(list->l2TableView().frame().height(), 0);
  EXPECT_EQ(listener->choices.size(), 2u);
  EXPECT_EQ(list->index2(), -1);

  // Selection from outside.
  list->setIndex(-1, 5);
  EXPECT_EQ(list->index1(), 0);
  EXPECT_EQ(list->index2(), 0);
  list->setIndex(1, 1);
  EXPECT_EQ(list->index1(), 1);
  EXPECT_EQ(list->index2(), 1);
}

TEST_F(FilterListTest, LandscapeReservesLess) {
  Application::sharedApplication().setStatusBarOrientation(InterfaceOrientationLandscapeRight);
  std::vector<GVFilterListView::Entry> many;
  for (int i = 0; i < 20; ++i) many.emplace_back("第" + std::to_string(i) + "项");
  list->setArray(many);
  list->layoutIfNeeded();
  EXPECT_EQ(GVFilterListView::screenSize(), (Size{480, 320}));
  EXPECT_EQ(list->l1TableView().frame().height(), 400 - 42);
  Application::sharedApplication().setStatusBarOrientation(InterfaceOrientationPortrait);
  list->setNeedsLayout();
  list->layoutIfNeeded();
  EXPECT_EQ(list->l1TableView().frame().height(), 400 - 84);
}

using PassthroughTest = UiTest;

TEST_F(PassthroughTest, TouchesTakenOnlyWhereContentIs) {
  GVPassthroughView empty(Rect(0, 0, 100, 100));
  EXPECT_FALSE(empty.pointInside({50, 50}, nullptr));

  GVPassthroughView view(Rect(0, 0, 100, 100));
  auto shown = std::make_shared<View>(Rect(0, 0, 50, 50));
  auto hidden = std::make_shared<View>(Rect(50, 50, 50, 50));
  hidden->setHidden(true);
  view.addSubview(shown);
  view.addSubview(hidden);
  EXPECT_TRUE(view.pointInside({10, 10}, nullptr));
  EXPECT_FALSE(view.pointInside({60, 60}, nullptr));  // a hidden subview catches nothing
  EXPECT_FALSE(view.pointInside({60, 10}, nullptr));

  GVPassthroughScrollView scroll(Rect(0, 0, 100, 100));
  auto content = std::make_shared<View>(Rect(50, 50, 50, 50));
  content->setHidden(true);
  scroll.addSubview(content);
  EXPECT_TRUE(scroll.pointInside({10, 10}, nullptr));  // the whole bounds by default
  scroll.setPassthroughTouches(true);
  EXPECT_FALSE(scroll.pointInside({10, 10}, nullptr));
  EXPECT_TRUE(scroll.pointInside({60, 60}, nullptr));  // hidden content still counts here
  EXPECT_TRUE(scroll.touchesShouldCancelInContentView(content.get()));
}

class ClickListener : public ScrollViewDelegate, public GVPassthroughScrollViewDelegate {
 public:
  void scrollViewDidClick(GVPassthroughScrollView&) override { ++clicks; }
  int clicks = 0;
};

TEST_F(PassthroughTest, TapsReachADelegateThatListens) {
  auto window = makeWindow();
  auto scroll = std::make_shared<GVPassthroughScrollView>(Rect(0, 0, 320, 200));
  window->addSubview(scroll);
  auto listener = std::make_shared<ClickListener>();
  scroll->setDelegate(listener);
  Finger finger(*window);
  finger.down({100, 100});
  finger.up();
  wait(0.3);
  EXPECT_EQ(listener->clicks, 1);
  // A plain scroll view delegate hears nothing (and nothing breaks).
  auto plain = std::make_shared<ScrollViewDelegate>();
  scroll->setDelegate(plain);
  finger.down({100, 100});
  finger.up();
  wait(0.3);
  EXPECT_EQ(listener->clicks, 1);
}

}  // namespace
