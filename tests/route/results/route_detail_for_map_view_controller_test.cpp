/*
 * Drives the segment pager in a real map window and checks its pages, buttons, counted actions and
 * the part of the map in view. Page 0 is the overview and page k + 1 shows segment k, so the
 * segment index -1 stands for the overview throughout. Pages are reached either by
 * goMapViewWithSegmentIndex or by setting the scroll offset, which takes the place of a swipe. The
 * SegmentSentence tests need no window: they build routes by hand and compare the texts and icons
 * from segmentDescription.
 */
#include <gtest/gtest.h>

#include "platform/ui/label.hpp"
#include "route/results/route_detail_for_map_view_controller.hpp"
#include "route/results/route_search_result_overlay.hpp"
#include "widgets/gv_color.hpp"
#include "widgets/gv_user_action_statistics.hpp"
#include "tests/route/results/route_results_test_support.hpp"

using namespace routetest;

namespace {

// The route has eleven points in a zigzag, 300 apart in x and 200 in y. Its five car segments
// start at points 0, 2, 4, 6 and 8, so each covers two legs, and with the overview there are six
// pages.
class SegmentPagerTest : public markertest::MapWindowTest {
 protected:
  void SetUp() override {
    MapWindowTest::SetUp();
    // A skip in the base SetUp only returns from that function, so without this check the lines
    // below would run without the window they need.
    if (IsSkipped()) return;
    GVUserActionStatistics::setCounter([this](std::string_view key) { counted.emplace_back(key); });
    std::vector<RoutePoint> points;
    for (int i = 0; i <= 10; ++i) points.push_back(near(i * 300, (i % 2) * 200));
    std::vector<std::shared_ptr<RouteCarSegment>> segments;
    for (int i = 0; i < 5; ++i) segments.push_back(carSegment(i * 2, "路" + std::to_string(i), i == 0 ? "" : "左转"));
    route_ = routeThrough<RouteCarSegment>(JsonRoute::kTypeCar, points, segments);
    setResult({route_});
    pager_ = std::make_shared<RouteDetailForMapViewController>();
    pager_->view()->setFrame({0, 0, 320, 96});
    window_->addSubview(pager_->view());
    pager_->setCurrentRoute(route_);
  }
  // This also runs after a skipped SetUp, when there is no pager, hence the null check. The
  // counter is cleared first because its lambda holds this fixture. The pager leaves the window
  // before the base class does its own clean-up.
  void TearDown() override {
    GVUserActionStatistics::setCounter(nullptr);
    clearResult();
    if (pager_) pager_->view()->removeFromSuperview();
    pager_.reset();
    MapWindowTest::TearDown();
  }
  double pageWidth() const { return pager_->scrollView()->bounds().width(); }
  // The sentence shown on the page at x = page × width, or nothing.
  std::optional<std::string> sentenceOnPage(int page) {
    // A page is found by where its frame lies, not by its place in pages(). Both positions are
    // rounded, so a small floating-point difference does not hide a match.
    for (const auto& view : pager_->pages()) {
      if (std::lround(view->frame().x()) != std::lround(page * pageWidth())) continue;
      if (auto* label = dynamic_cast<platform::Label*>(view->viewWithTag(RouteDetailForMapViewController::kSentenceTag))) {
        return label->text();
      }
    }
    return std::nullopt;
  }
  bool mapShows(const GVRect& rect) {
    // The engine is stepped and the position reloaded first, so the conversion uses the view after
    // the last move.
    stepEngine();
    map_->reloadPositionInfo();
    const platform::Point a = map_->geoToDev({rect.origin.x, rect.origin.y});
    const platform::Point b = map_->geoToDev({rect.origin.x + rect.size.width, rect.origin.y + rect.size.height});
    // The limits are a 320 by 480 screen with one unit of slack on each side, enough for a corner
    // that lands just on the edge.
    auto inside = [](platform::Point p) { return p.x >= -1 && p.x <= 321 && p.y >= -1 && p.y <= 481; };
    return inside(a) && inside(b);
  }

  std::shared_ptr<JsonRoute> route_;
  std::shared_ptr<RouteDetailForMapViewController> pager_;
  // The keys of counted actions in order. Tests clear it just before the action they look at, so
  // that earlier page moves do not mix in.
  std::vector<std::string> counted;
};

TEST_F(SegmentPagerTest, AStepPageFillsItsNeighboursAndMovesTheMapToTheSegment) {
  pager_->goMapViewWithSegmentIndex(3, false);
  EXPECT_EQ(pager_->scrollView()->contentSize().width, 6 * pageWidth());
  EXPECT_EQ(pager_->currentSegment(), 3);
  EXPECT_EQ(pager_->currentPageNumber(), 4);
  EXPECT_EQ(pager_->scrollView()->contentOffset().x, 4 * pageWidth());
  EXPECT_EQ(sentenceOnPage(3), "路2");
  EXPECT_EQ(sentenceOnPage(4), "路3");
  EXPECT_EQ(sentenceOnPage(5), "路4");
  // Segment 3 runs from point 6 to point 8: the map shows it.
  const auto& p = route_->points();
  // The corner takes the smaller y of points 6 and 7, since the zigzag puts one of them 200 above
  // the other. The width runs over both legs, 600 in x.
  EXPECT_TRUE(mapShows(GVRect{{p[6].x, std::min(p[6].y, p[7].y)}, {p[8].x - p[6].x, 200}}));
  EXPECT_TRUE(pager_->prevSegmentBtn()->isEnabled());
  EXPECT_TRUE(pager_->nextSegmentBtn()->isEnabled());
  pager_->goMapViewWithSegmentIndex(4, false);
  EXPECT_FALSE(pager_->nextSegmentBtn()->isEnabled()) << "no page after the last segment";
  // Out of range: the content is sized, nothing else changes.
  pager_->goMapViewWithSegmentIndex(5, false);
  // Index 5 is one past the last segment, so segment 4 stays current.
  EXPECT_EQ(pager_->currentSegment(), 4);
}

TEST_F(SegmentPagerTest, PagingBackFromTheFirstSegmentShowsTheOverviewAndTheWholeRoute) {
  pager_->goMapViewWithSegmentIndex(0, false);
  EXPECT_EQ(pager_->currentPageNumber(), 1);
  counted.clear();
  // Setting the offset without animation acts at once, so the new page and the counted key can be
  // checked on the next lines.
  pager_->scrollView()->setContentOffset({0, 0}, false);  // a swipe back to page 0
  EXPECT_EQ(pager_->currentSegment(), -1);
  EXPECT_EQ(pager_->currentPageNumber(), 0);
  EXPECT_EQ(counted, std::vector<std::string>{"I_R_PS_CAR"});
  EXPECT_TRUE(mapShows(route_->frame()));
  // A swipe forward again shows segment 0; the button press is counted on a car route.
  counted.clear();
  pager_->scrollView()->setContentOffset({pageWidth(), 0}, false);
  EXPECT_EQ(pager_->currentSegment(), 0);
  EXPECT_EQ(counted, std::vector<std::string>{"I_R_NS_CAR"});
  counted.clear();
  pager_->prevNextChange(*pager_->nextSegmentBtn());
  // Comparing with a one-entry list also shows that the press is not counted as a swipe within the
  // same call.
  EXPECT_EQ(counted, std::vector<std::string>{"I_R_C_N_B"});
}

// Page 0 is the overview, page k + 1 segment k: "previous" is off on the overview only, "next" on
// the last segment's page only, whether the page was shown directly or reached by a swipe.
TEST_F(SegmentPagerTest, TheButtonsAtTheEndsOfTheRouteAreOff) {
  struct Case {
    int page;
    bool previous, next;
  };
  const Case cases[] = {{0, false, true}, {1, true, true}, {3, true, true}, {4, true, true}, {5, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    // The call takes a segment index, one less than the page: page 0 passes -1 and page 5 passes
    // 4.
    pager_->goMapViewWithSegmentIndex(c.page - 1, false);
    EXPECT_EQ(pager_->prevSegmentBtn()->isEnabled(), c.previous) << "shown";
    EXPECT_EQ(pager_->nextSegmentBtn()->isEnabled(), c.next) << "shown";
    // A swipe from the neighbouring page.
    const int from = c.page == 0 ? 1 : c.page - 1;
    pager_->goMapViewWithSegmentIndex(from - 1, false);
    pager_->scrollView()->setContentOffset({c.page * pageWidth(), 0}, false);
    // The buttons mean something only if the swipe arrived, so a wrong page ends the test here.
    ASSERT_EQ(pager_->currentPageNumber(), c.page);
    EXPECT_EQ(pager_->prevSegmentBtn()->isEnabled(), c.previous) << "swiped";
    EXPECT_EQ(pager_->nextSegmentBtn()->isEnabled(), c.next) << "swiped";
  }
}

// After the route is taken away, asking for segment 0 must cope with having no route; both buttons
// are hidden, not merely disabled.
TEST_F(SegmentPagerTest, WithoutARouteTheButtonsHideAndTheLinesAreDropped) {
  pager_->setCurrentRoute(nullptr);
  pager_->goMapViewWithSegmentIndex(0, false);
  EXPECT_TRUE(pager_->prevSegmentBtn()->isHidden());
  EXPECT_TRUE(pager_->nextSegmentBtn()->isHidden());
}

// The circle marker (the last marker of a circle overlay) marks where the route starts: the
// overview step puts it on segment 0's start; a segment page fits the map and leaves it.
TEST_F(SegmentPagerTest, OnlyTheOverviewStepMovesTheCircleMarker) {
  auto circle = std::make_shared<markertest::PinOverlay>(GVOverlayTypeCircle);
  // A place other than the route's start, so the marker staying put and the marker moving can be
  // told apart.
  const _ZGMapPoint away = at({10, 10});
  circle->places = {std::make_shared<markertest::Place>("起点", "", away)};
  map_->addOverlay(circle);
  const auto& marker = circle->annotationViewSet().back();
  pager_->goMapViewWithSegmentIndex(3, false);
  EXPECT_EQ(GLMapItemGetPoint(marker->itemId()), away);
  RouteDetailForMapViewController::setRouteSegment(-1, false);
  const RoutePoint start = route_->points()[0];
  EXPECT_EQ(GLMapItemGetPoint(marker->itemId()), (_ZGMapPoint{start.x, start.y}));
  map_->removeOverlay(circle.get());
}

// The texts of the pages in the colours of the palette.
TEST_F(SegmentPagerTest, PageTextsTakeThePaletteColours) {
  pager_->goMapViewWithSegmentIndex(0, false);
  // A missing label gives a default Color, so the lookup does not dereference null.
  auto colourOf = [](platform::View& page, int tag) {
    auto* label = dynamic_cast<platform::Label*>(page.viewWithTag(tag));
    return label ? label->textColor() : platform::Color{};
  };
  platform::View& page = *pager_->pages()[1];
  EXPECT_EQ(colourOf(page, RouteDetailForMapViewController::kDistanceTag), GVColor::blackTextColor());
  EXPECT_EQ(colourOf(page, RouteDetailForMapViewController::kSentenceTag), GVColor::blackTextColor());
  // The labels are gathered in subview order, so the expected list fixes their number and order as
  // well as their colours.
  std::vector<platform::Color> overview;
  for (const auto& view : pager_->pageFirst()->subviews()) {
    if (auto* label = dynamic_cast<platform::Label*>(view.get())) overview.push_back(label->textColor());
  }
  EXPECT_EQ(overview, (std::vector<platform::Color>{GVColor::blackTextColor(), GVColor::blackTextColor(),
                                                    GVColor::darkTextColor()}))
      << "start, end, summary";
}

// A walk takes its goal from what follows it: the boarding stop and entrance of the next ride, or
// the name of the route's end point after the last segment. A ride names its line, with the
// direction in brackets if there is one, and the stop where it ends.
TEST(SegmentSentence, BusPlanSentencesNameLinesStopsAndExits) {
  JsonRoute route;
  route.type = JsonRoute::kTypeBus;
  route.mutablePoints() = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}};
  route.endPoint = GVPointInfo::initWithName("大蜀山", {4, 4});
  auto walk = busSegment(0, RouteBusSegment::kWalk, "", "", "");
  walk->walkDirection = "东";
  // This value adds the words about an underpass to the sentence of the first walk.
  walk->tipsType = 2;
  auto rail = busSegment(1, RouteBusSegment::kRail, "地铁1号线", "大东门", "合肥站");
  rail->onExit = "A口";
  rail->direction = "往九联圩";
  auto bus = busSegment(2, RouteBusSegment::kBus, "1路", "合肥站", "三孝口");
  auto transfer = busSegment(3, RouteBusSegment::kWalk, "", "", "");
  transfer->isTransfer = 1;
  auto last = busSegment(4, RouteBusSegment::kWalk, "", "", "");
  last->walkDirection = "北";
  auto railWithExit = busSegment(2, RouteBusSegment::kRail, "地铁2号线", "", "三孝口");
  railWithExit->offExit = "B口";
  route.segmentsTest = {walk, rail, bus, transfer, last};
  struct Case {
    int index;
    const char* sentence;
  };
  const Case cases[] = {
      {0, "向东步行经地下通道, 到达大东门A口"},  // the subway's entrance follows its stop directly
      {1, "乘坐地铁1号线(往九联圩), 到达合肥站"},  // an empty exit: the station alone
      {2, "乘坐1路, 到达三孝口"},
      {4, "向北步行, 到达大蜀山"},
  };
  for (const Case& c : cases) EXPECT_EQ(RouteDetailForMapViewController::segmentDescription(route, c.index).description, c.sentence);
  route.segmentsTest[3] = transfer;
  route.segmentsTest.insert(route.segmentsTest.begin() + 4, bus);
  EXPECT_EQ(RouteDetailForMapViewController::segmentDescription(route, 3).description, "换乘1路");
  route.segmentsTest[2] = railWithExit;
  // With an exit set, its name and the word for leaving the station follow the stop. This ride has
  // no direction, so the brackets are gone too.
  EXPECT_EQ(RouteDetailForMapViewController::segmentDescription(route, 2).description, "乘坐地铁2号线, 到达三孝口B口出站");
}

// A car page takes its icon from its own segment's action, but a walk page takes it from the
// segment before. The right turn of the first walk therefore appears on page 1 of the walk, not on
// page 0.
TEST(SegmentSentence, CarAndWalkPagesNameTheRoadWithTheTurnIcon) {
  JsonRoute car;
  car.type = JsonRoute::kTypeCar;
  car.segmentsTest = {carSegment(0, "", "左转"), carSegment(1, "长江中路", "右转")};
  EXPECT_EQ(RouteDetailForMapViewController::segmentDescription(car, 0).description, "无名路");
  EXPECT_EQ(RouteDetailForMapViewController::segmentDescription(car, 0).imageFileName, "turn_left_in_pv.png");
  EXPECT_EQ(RouteDetailForMapViewController::segmentDescription(car, 1).distanceDesc, "300米");
  JsonRoute walk;
  walk.type = JsonRoute::kTypeWalk;
  auto first = std::make_shared<RouteWalkSegment>();
  first->roadName = "淮河路";
  first->action = "右转";
  auto bridge = std::make_shared<RouteWalkSegment>();
  // The bridge segment has no road name; its sentence comes from this tip instead.
  bridge->walkTips = platform::Value::array({platform::Value::dictionary({{"type", "o"}})});
  walk.segmentsTest = {first, bridge};
  // The first walk has no action before it: the icon of going straight on.
  EXPECT_EQ(RouteDetailForMapViewController::segmentDescription(walk, 0).imageFileName, "go_straight_in_pv.png");
  EXPECT_EQ(RouteDetailForMapViewController::segmentDescription(walk, 1).description, "上过街天桥");
  EXPECT_EQ(RouteDetailForMapViewController::segmentDescription(walk, 1).imageFileName, "turn_right_in_pv.png");
}

}  // namespace
