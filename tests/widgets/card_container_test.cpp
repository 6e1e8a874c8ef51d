// The card container: where drags and flings leave the sheet (on the hand-driven clock), scroll
// chaining between a card's list and the sheet, paging, the centred card, layout on rotation,
// taps through the container to the map, and the statistics it counts.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/platform/ui/ui_test_support.hpp"
#include "widgets/gv_card_container_view.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

namespace {

// A card whose view holds a list taller than itself; the list reports to the container.
class ListCard : public GVCardViewController, public ScrollViewDelegate {
 public:
  void loadView() override {
    auto root = std::make_shared<View>(Rect(0, 0, 320, 480));
    list = std::make_shared<ScrollView>(Rect(0, 0, 320, 480));
    list->setContentSize({320, 1200});
    list->setScrollEnabled(false);
    root->addSubview(list);
    setView(root);
  }
  void viewDidLoad() override {
    list->setDelegate(std::static_pointer_cast<ScrollViewDelegate>(std::dynamic_pointer_cast<ListCard>(shared_from_this())));
  }
  void setScrollEnabled(bool enabled) override {
    view();
    list->setScrollEnabled(enabled);
    scrollEnabled = enabled;
  }
  void verticalDidScroll(Point offset) override { lastVertical = offset; }

  void scrollViewDidScroll(ScrollView& s) override {
    if (delegate()) delegate()->cardViewControllerDidScroll(*this, s);
  }
  void scrollViewDidEndDraggingWillDecelerate(ScrollView& s, bool decelerate) override {
    if (delegate()) delegate()->cardViewControllerDidEndDragging(*this, s, decelerate);
  }
  void scrollViewWillBeginDecelerating(ScrollView& s) override {
    if (delegate()) delegate()->cardViewControllerWillBeginDecelerating(*this, s);
  }

  std::shared_ptr<ScrollView> list;
  bool scrollEnabled = false;
  Point lastVertical{-1, -1};
};

class Source : public GVCardContainerViewDataSource {
 public:
  explicit Source(int count) {
    for (int i = 0; i < count; ++i) cards.push_back(std::make_shared<ListCard>());
  }
  int32_t numberOfCardsInContainerView(GVCardContainerView&) override { return static_cast<int32_t>(cards.size()); }
  double containerViewHeightForCardAtColumn(GVCardContainerView&, int32_t column) override {
    ++heightQuestions;
    return 84;
  }
  std::shared_ptr<GVCardViewController> containerViewViewForCardAtColumn(GVCardContainerView&, int32_t column) override {
    return cards[column];
  }
  void containerViewDidSelectCardViewController(GVCardContainerView&, GVCardViewController* card, bool drag) override {
    selections.push_back({card, drag});
  }
  void containerViewDidChangeState(GVCardContainerView&, int32_t state, int32_t prev, bool animated) override {
    changes.push_back({state, prev});
  }

  std::vector<std::shared_ptr<ListCard>> cards;
  std::vector<std::pair<GVCardViewController*, bool>> selections;
  std::vector<std::pair<int32_t, int32_t>> changes;
  int heightQuestions = 0;
};

// The map below the panel: counts the taps that reach it.
class MapStandIn : public View {
 public:
  using View::View;
  void touchesEnded(const TouchSet&, const Event*) override { ++taps; }
  int taps = 0;
};

class CardContainerTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    GVUserActionStatistics::setCounter([this](std::string_view key) { ++counts[std::string(key)]; });
    window = makeWindow();
    map = std::make_shared<MapStandIn>(window->bounds());
    window->addSubview(map);
    container = std::make_shared<GVCardContainerView>(window->bounds());
    window->addSubview(container);
    source = std::make_shared<Source>(3);
    container->setDatasource(source);
    container->reloadData();
    window->layoutIfNeeded();
    settle();
  }
  void TearDown() override {
    GVUserActionStatistics::setCounter({});
    UiTest::TearDown();
  }
  double verticalOffset() const { return container->verticalScrollView()->contentOffset().y; }
  void tap(Point p) {
    Finger finger(*window);
    finger.down(p);
    wait(0.05);
    finger.up();
    wait(0.5);
  }
  // A drag of `dy` points in steps, then a pause and a release without speed.
  void dragAndHold(Point from, double dy) {
    Finger finger(*window);
    finger.down(from);
    const int steps = 10;
    for (int i = 1; i <= steps; ++i) {
      wait(0.02);
      finger.move({from.x, from.y + dy * i / steps});
    }
    wait(0.3);
    finger.move({from.x, from.y + dy});
    finger.up();
    wait(1.0);
  }
  // A quick drag released while moving: `dy` over 0.06 s.
  void fling(Point from, double dy) {
    Finger finger(*window);
    finger.down(from);
    for (int i = 1; i <= 6; ++i) {
      wait(0.01);
      finger.move({from.x, from.y + dy * i / 6});
    }
    finger.up();
    wait(1.0);
  }

  std::shared_ptr<Window> window;
  std::shared_ptr<MapStandIn> map;
  std::shared_ptr<GVCardContainerView> container;
  std::shared_ptr<Source> source;
  std::map<std::string, int> counts;
};

TEST_F(CardContainerTest, BuildsOnceAndRestsMini) {
  EXPECT_EQ(container->state(), CardContainerStateMini);
  EXPECT_DOUBLE_EQ(container->fullOffset(), 480 - 84);
  EXPECT_DOUBLE_EQ(container->halfOffset(), static_cast<float>(396.0f * 0.6666667f));
  EXPECT_EQ(container->horizontalScrollViewContainer()->frame().y(), container->fullOffset());
  EXPECT_EQ(counts["I_PD_MI_SH"], 1);
  // The pager's pan now lives on the container.
  EXPECT_EQ(container->horizontalScrollView()->panGestureRecognizer()->view(), container.get());
  // Setting the same data source again, or another one, builds nothing new.
  auto* vertical = container->verticalScrollView();
  container->setDatasource(source);
  auto other = std::make_shared<Source>(1);
  container->setDatasource(other);
  EXPECT_EQ(container->verticalScrollView(), vertical);
  EXPECT_EQ(source->heightQuestions, 1);
  EXPECT_EQ(counts["I_PD_MI_SH"], 1);
}

// Where the sheet comes to rest after a drag held still before release (margin 30) or a fling.
TEST_F(CardContainerTest, SettleTableForDragsAndFlings) {
  const double full = container->fullOffset(), half = container->halfOffset();
  struct Case {
    const char* name;
    int32_t state;
    double dy;  // finger movement, up is negative
    bool flick;
    int32_t settled;
  };
  const Case cases[] = {
      {"mini, small pull stays mini", CardContainerStateMini, -20, false, CardContainerStateMini},
      {"mini, pull past the margin expands to half", CardContainerStateMini, -150, false, CardContainerStateHalf},
      {"mini, pull past half plus margin goes full", CardContainerStateMini, -340, false, CardContainerStateFull},
      {"half, small push stays half", CardContainerStateHalf, 20, false, CardContainerStateHalf},
      {"half, push past the margin goes mini", CardContainerStateHalf, 60, false, CardContainerStateMini},
      {"half, pull past the margin goes full", CardContainerStateHalf, -80, false, CardContainerStateFull},
      {"full, small push stays full", CardContainerStateFull, 20, false, CardContainerStateFull},
      {"full, longer push shrinks to half", CardContainerStateFull, 100, false, CardContainerStateHalf},
      {"half, fast fling up goes full", CardContainerStateHalf, -120, true, CardContainerStateFull},
      {"half, fast fling down goes mini", CardContainerStateHalf, 120, true, CardContainerStateMini},
      // On a full card the list takes the drag and hands it to the sheet: its rule, not the flick's.
      {"full, fast fling down on the card's list shrinks", CardContainerStateFull, 200, true, CardContainerStateHalf},
  };
  for (const auto& c : cases) {
    container->setCardMode(c.state, false);
    settle();
    // A point on the sheet's visible part, below its top.
    const double sheetTop = container->fullOffset() - verticalOffset();
    const Point start{160, sheetTop + 30};
    if (c.flick) {
      fling(start, c.dy);
    } else {
      dragAndHold(start, c.dy);
    }
    EXPECT_EQ(container->state(), c.settled) << c.name;
    const double resting = c.settled == CardContainerStateFull ? full : c.settled == CardContainerStateHalf ? half : 0;
    EXPECT_NEAR(verticalOffset(), resting, 0.5) << c.name;
  }
}

// The settle rule itself at its edges.
TEST_F(CardContainerTest, SettleRuleEdges) {
  const double half = container->halfOffset(), full = container->fullOffset();
  struct Case {
    double offset, vy, margin;
    int32_t settled;
  };
  const Case cases[] = {
      {half + 31, -1, 30, CardContainerStateFull}, {half + 30, -1, 30, CardContainerStateHalf},
      {30, -1, 30, CardContainerStateMini},        {31, -1, 30, CardContainerStateHalf},
      {half - 31, 0, 30, CardContainerStateMini},  {half - 30, 0, 30, CardContainerStateHalf},
      {full - 30, 0, 30, CardContainerStateFull},  {full - 31, 0, 30, CardContainerStateHalf},
      {half + 11, -1500, 10, CardContainerStateFull},
  };
  for (const auto& c : cases) {
    container->setCardMode(CardContainerStateHalf, false);
    container->verticalScrollView()->setContentOffset({0, c.offset});
    container->handleDraggingWithVelocity({0, c.vy}, c.margin);
    wait(0.5);
    EXPECT_EQ(container->state(), c.settled) << c.offset << " " << c.vy;
  }
  // Wanting full-screen layout, shrinking from full goes to mini and expanding to full.
  container->setWantsFullScreenLayout(true);
  container->setCardMode(CardContainerStateFull, false);
  container->verticalScrollView()->setContentOffset({0, full - 100});
  container->handleDraggingWithVelocity({0, 5}, 30);
  wait(0.5);
  EXPECT_EQ(container->state(), CardContainerStateMini);
  counts.clear();
  container->expand(false);
  EXPECT_EQ(container->state(), CardContainerStateFull);
  EXPECT_EQ(counts["I_PD_EX_FU"], 2);
}

// The keys each settle counts: how the sheet left half matters as much as where it went.
TEST_F(CardContainerTest, SettlingCountsWhereTheSheetWentAndFromWhere) {
  const double half = container->halfOffset(), full = container->fullOffset();
  using Counts = std::map<std::string, int>;
  struct Case {
    const char* name;
    int32_t from;
    double offset, vy;
    Counts counted;
  };
  const Case cases[] = {
      {"half up to full", CardContainerStateHalf, half + 31, -1,
       {{"I_PD_EX_H2F", 1}, {"I_PD_EX", 1}, {"I_PD_EX_FU", 1}}},
      {"mini up to full", CardContainerStateMini, half + 31, -1, {{"I_PD_EX", 1}, {"I_PD_EX_FU", 1}}},
      {"mini up to half", CardContainerStateMini, 31, -1, {{"I_PD_EX", 1}, {"I_PD_EX_HA", 1}}},
      {"half down to mini", CardContainerStateHalf, half - 31, 1, {{"I_PD_SH_H2M", 1}, {"I_PD_DG_SK", 1}}},
      {"full down to mini", CardContainerStateFull, half - 31, 1, {{"I_PD_DG_SK", 1}}},
      {"full down to half", CardContainerStateFull, full - 31, 1, {{"I_PD_DG_SK", 1}}},
  };
  for (const Case& c : cases) {
    container->setCardMode(c.from, false);
    container->verticalScrollView()->setContentOffset({0, c.offset});
    counts.clear();
    container->handleDraggingWithVelocity({0, c.vy}, 30);
    wait(0.5);
    EXPECT_EQ(counts, c.counted) << c.name;
  }
  // The card's top button: from mini it expands to half, from any other state it hides to mini.
  ASSERT_NE(container->selectedCardViewController(), nullptr);
  for (const auto& [from, counted] : {std::pair<int32_t, Counts>{CardContainerStateMini, {{"I_PD_EX_HA", 1}}},
                                      std::pair<int32_t, Counts>{CardContainerStateHalf, {{"I_PD_HD_SK", 1}}}}) {
    container->setCardMode(from, false);
    counts.clear();
    container->cardViewControllerDidClickTopButton(*container->selectedCardViewController(), nullptr);
    wait(0.5);
    EXPECT_EQ(counts, counted) << from;
    EXPECT_EQ(container->state(), from == CardContainerStateMini ? CardContainerStateHalf : CardContainerStateMini);
  }
}

TEST_F(CardContainerTest, ScrollChainingHandsTheDragOver) {
  const double full = container->fullOffset();
  auto& card = *source->cards[0];
  ScrollView& list = *card.list;
  struct Case {
    double vertical, dy, expectedVertical, expectedList;
  };
  const Case cases[] = {
      {100, 50, 150, 0},             // pushes the sheet up
      {full - 20, 50, full, 0},      // up to full at most
      {full, 50, full, 50},          // full: the list scrolls itself
      {100, -150, 0, 0},             // pulls the sheet down to mini at most
      {200, 0, 200, 0},              // nothing
  };
  for (const auto& c : cases) {
    container->verticalScrollView()->setContentOffset({0, c.vertical});
    list.setContentOffset({0, c.dy});  // reports through the card
    EXPECT_DOUBLE_EQ(verticalOffset(), c.expectedVertical) << c.vertical << " " << c.dy;
    EXPECT_DOUBLE_EQ(list.contentOffset().y, c.expectedList) << c.vertical << " " << c.dy;
  }

  // A real drag on a full card: pulling the list down at its top moves the sheet instead.
  container->setCardMode(CardContainerStateFull, false);
  list.setContentOffset({0, 0});
  settle();
  EXPECT_TRUE(card.scrollEnabled);
  dragAndHold({160, 200}, 100);
  EXPECT_EQ(list.contentOffset().y, 0);
  EXPECT_EQ(container->state(), CardContainerStateHalf);
  EXPECT_FALSE(card.scrollEnabled);

  // Pushing the list up while full scrolls the list and leaves the sheet.
  container->setCardMode(CardContainerStateFull, false);
  settle();
  dragAndHold({160, 300}, -120);
  EXPECT_GT(list.contentOffset().y, 50);
  EXPECT_DOUBLE_EQ(verticalOffset(), full);
  EXPECT_EQ(container->state(), CardContainerStateFull);
}

TEST_F(CardContainerTest, TapsReachTheMapOnlyWhereNoCardShows) {
  // Mini: above the strip the map gets the tap; on the strip it does not.
  tap({160, 100});
  EXPECT_EQ(map->taps, 1);
  tap({160, 440});
  EXPECT_EQ(map->taps, 1);
  EXPECT_EQ(container->state(), CardContainerStateMini);

  // Half: the blank area above the card belongs to the panel and a tap there makes it mini.
  container->setCardMode(CardContainerStateHalf, false);
  counts.clear();
  tap({160, 50});
  EXPECT_EQ(map->taps, 1);
  EXPECT_EQ(container->state(), CardContainerStateMini);
  EXPECT_EQ(counts["I_PD_HA_SK"], 1);
  tap({160, 50});
  EXPECT_EQ(map->taps, 2);
}

TEST_F(CardContainerTest, PagingAndTheCentredCard) {
  ScrollView& pager = *container->horizontalScrollView();
  struct Case {
    double x;
    int32_t index;
  };
  for (const Case& c : {Case{-200, 0}, Case{0, 0}, Case{159, 0}, Case{160, 1}, Case{640, 2}, Case{2000, 2}}) {
    pager.setContentOffset({c.x, 0});
    EXPECT_EQ(container->selectedCardViewControllerIndex(), c.index) << c.x;
  }
  // An animated move ends on the page and tells the data source, as a move by program.
  pager.setContentOffset({0, 0});
  source->selections.clear();
  container->selectCardViewControllerAtIndex(2, true);
  EXPECT_TRUE(source->selections.empty());
  wait(0.5);
  EXPECT_DOUBLE_EQ(pager.contentOffset().x, 640);
  ASSERT_FALSE(source->selections.empty());
  EXPECT_EQ(source->selections.back().first, source->cards[2].get());
  EXPECT_FALSE(source->selections.back().second);
  // Out of range goes back to the start.
  container->selectCardViewControllerAtIndex(7, false);
  EXPECT_DOUBLE_EQ(pager.contentOffset().x, 0);

  // A sideways drag on the card pages; the sheet stays.
  Finger finger(*window);
  finger.down({300, 440});
  for (int i = 1; i <= 6; ++i) {
    wait(0.01);
    finger.move({300 - 40.0 * i, 442});
  }
  finger.up();
  wait(1.0);
  EXPECT_DOUBLE_EQ(pager.contentOffset().x, 320);
  EXPECT_EQ(verticalOffset(), 0);
  EXPECT_TRUE(source->selections.back().second);
}

TEST_F(CardContainerTest, WithoutCardsNothingIsCentred) {
  auto empty = std::make_shared<Source>(0);
  auto bare = std::make_shared<GVCardContainerView>(Rect(0, 0, 320, 480));
  bare->setDatasource(empty);
  bare->reloadData();
  EXPECT_EQ(bare->selectedCardViewControllerIndex(), -1);
  EXPECT_EQ(bare->selectedCardViewController(), nullptr);
  bare->horizontalScrollView()->setContentOffset({50, 0});
  bare->selectCardViewControllerAtIndex(0, true);
  EXPECT_DOUBLE_EQ(bare->horizontalScrollView()->contentOffset().x, 0);
}

TEST_F(CardContainerTest, StateChangesAndRotation) {
  source->changes.clear();
  container->setCardMode(CardContainerStateMini, false);
  ASSERT_EQ(source->changes.size(), 1u);
  EXPECT_EQ(source->changes[0], (std::pair<int32_t, int32_t>{CardContainerStateMini, CardContainerStateMini}));
  EXPECT_TRUE(container->verticalScrollView()->passthroughTouches());

  container->setCardMode(CardContainerStateHalf, false);
  EXPECT_FALSE(container->verticalScrollView()->passthroughTouches());
  EXPECT_EQ(container->topArrowImageView()->frame().y(), 0);
  container->setCardMode(CardContainerStateFull, false);
  EXPECT_EQ(container->topArrowImageView()->frame().y(), 68);

  // A landscape height while half turns full at once; the sheet sits at the new full offset.
  container->setCardMode(CardContainerStateHalf, false);
  container->setFrame(Rect(0, 0, 480, 320));
  window->layoutIfNeeded();
  EXPECT_EQ(container->state(), CardContainerStateFull);
  EXPECT_DOUBLE_EQ(verticalOffset(), 320 - 84);
  EXPECT_DOUBLE_EQ(container->horizontalScrollViewContainer()->frame().y(), 320 - 84);
  EXPECT_DOUBLE_EQ(source->cards[1]->view()->frame().x(), 480);
  EXPECT_TRUE(container->isLandscape());
  EXPECT_EQ(container->rectOfMiniMap(), Rect(0, 0, 480, container->fullOffset() - container->halfOffset()));
}

// A layout lays out the cards the data source has now, also before the owner reloads: the pager
// holds as many pages as the data source counts.
TEST_F(CardContainerTest, LayoutTakesTheCountFromTheDataSource) {
  ASSERT_DOUBLE_EQ(container->horizontalScrollView()->contentSize().width, 3 * 320);
  source->cards.pop_back();
  container->setFrame(Rect(0, 0, 300, 568));
  window->layoutIfNeeded();
  EXPECT_DOUBLE_EQ(container->horizontalScrollView()->contentSize().width, 2 * 300);
}

}  // namespace
