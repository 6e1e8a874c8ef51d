// The rows of a transit route's detail list and the sentences of its segments, as tables.
#include <gtest/gtest.h>

#include "platform/foundation/json.hpp"
#include "route/cards/transit/bus_route_detail_rows.hpp"
#include "route/cards/transit/bus_route_detail_view_controller.hpp"
#include "tests/route/cards/transit/transit_route_fixtures.hpp"

using namespace transit_test;

namespace {

// Holds the five fields the tables compare, so one EXPECT_EQ with the defaulted operator== checks
// a whole list. In the tables kind is 4 for the start row, 2 for a bus ride, 3 for a metro ride, 1
// for a walk and 5 for the end row.
struct Row {
  int32_t kind;
  std::string name, nameDiscription, unFoldContent, titleImage;
  friend bool operator==(const Row&, const Row&) = default;
};

// gtest finds this overload by argument-dependent lookup, so it has to stay in the namespace of
// Row. Without it a failed comparison would print the rows as raw bytes.
void PrintTo(const Row& r, std::ostream* os) {
  *os << "{" << r.kind << ", " << r.name << ", " << r.nameDiscription << ", " << r.unFoldContent << ", " << r.titleImage << "}";
}

// Starts from an empty list, so the result holds what one call adds and nothing carried over from
// another route.
std::vector<BusRouteDetailEntry> busRows(const JsonRoute& route) {
  std::vector<BusRouteDetailEntry> list;
  updateRouteDetailDataForBus(route, list);
  return list;
}

std::vector<Row> summary(const std::vector<BusRouteDetailEntry>& list) {
  std::vector<Row> rows;
  for (const auto& entry : list) {
    // std::get throws when the entry holds the other kind of row, so a walking-route row that
    // strays into a bus list fails the test instead of being passed over.
    const auto& item = std::get<std::shared_ptr<BusRouteDetailItem>>(entry);
    rows.push_back({item->busRouteDetailType, item->name, item->nameDiscription, item->unFoldContent, item->titleImage});
  }
  return rows;
}

// at() throws for an index past the list, which gtest reports as a failure. The reference points
// into an item owned by the list, and the non-const parameter keeps callers from passing a
// temporary list.
BusRouteDetailItem& rowAt(std::vector<BusRouteDetailEntry>& list, size_t index) {
  return *std::get<std::shared_ptr<BusRouteDetailItem>>(list.at(index));
}

// A plan gives one row per segment and a closing end row: 3 segments make 4 rows, 5 make 6 and 7
// make 8. The first walk has no row of its own, because its texts stand in the start row.
TEST(TransitRouteRows, PlansWithNoneOneAndTwoChanges) {
  // The three plans ride 1路 to different stops, so the shared text ends before the stop name and
  // each case adds its own.
  const char* line1 = "乘坐1路(科学大道站-休宁路站方向), 到达";
  struct Case {
    const char* plan;
    std::shared_ptr<JsonRoute> route;
    std::vector<Row> rows;
  };
  // A walk row is named after the stop where the ride before it ended, and its marker follows that
  // ride: routedetail_bustop.png after a bus, routedetail_subtop.png after the metro. In the third
  // plan the change walk says which line to change to instead of giving a compass direction.
  const Case cases[] = {
      {"direct",
       directPlan(),
       {{4, "科学大道", "步行300米", "向北步行, 到达科学大道站", "routedetailstart.png"},
        {2, "科学大道站", "乘坐1路", std::string(line1) + "长江东路站", "routedetail_busbottom.png"},
        {1, "长江东路站", "步行200米", "向东步行, 到达休宁路口", "routedetail_bustop.png"},
        {5, "休宁路口", "", "", "routedetailend.png"}}},
      {"one change",
       oneChangePlan(),
       {{4, "科学大道", "步行300米", "向北步行, 到达科学大道站", "routedetailstart.png"},
        {2, "科学大道站", "乘坐1路", std::string(line1) + "一环路站", "routedetail_busbottom.png"},
        {1, "一环路站", "步行150米", "向南步行, 到达一环路站", "routedetail_bustop.png"},
        {2, "一环路站", "乘坐2路", "乘坐2路, 到达太湖路站", "routedetail_busbottom.png"},
        {1, "太湖路站", "步行100米", "向西步行, 到达休宁路口", "routedetail_bustop.png"},
        {5, "休宁路口", "", "", "routedetailend.png"}}},
      {"two changes",
       twoChangePlan(),
       {{4, "科学大道", "步行300米", "向北步行, 到达科学大道站", "routedetailstart.png"},
        {2, "科学大道站", "乘坐1路", std::string(line1) + "长江中路站", "routedetail_busbottom.png"},
        {1, "长江中路站", "步行80米", "换乘地铁1号线", "routedetail_bustop.png"},
        {3, "长江中路站", "换乘地铁1号线", "乘坐地铁1号线(北一环路站方向), 到达拱辰街站C出口出站", "routedetail_subbottom.png"},
        {1, "拱辰街站", "步行120米", "向东步行, 到达拱辰街站", "routedetail_subtop.png"},
        {2, "拱辰街站", "乘坐2路", "乘坐2路, 到达太湖路站", "routedetail_busbottom.png"},
        {1, "太湖路站", "步行100米", "向西步行, 到达休宁路口", "routedetail_bustop.png"},
        {5, "休宁路口", "", "", "routedetailend.png"}}},
  };
  for (const Case& c : cases) {
    auto list = busRows(*c.route);
    EXPECT_EQ(summary(list), c.rows) << c.plan;
    // The sentences of the share text are the rows' own, one per segment.
    for (size_t i = 0; i < c.route->segmentsTest.size(); ++i) {
      // Segment i and row i match because the first segment fills the start row and the extra row
      // comes last. The index goes into the expected rows, so a list that came out too short
      // cannot cause a read past its end here.
      EXPECT_EQ(BusRouteDetailViewController::segmentDescription(*c.route, int(i)).description, c.rows[i].unFoldContent)
          << c.plan << " segment " << i;
    }
  }
}

// The row indexes follow twoChangePlan: 0 start, 1 the ride on 1路, 2 the change walk, 3 the metro,
// 4 the walk out of the metro, 5 the ride on 2路.
TEST(TransitRouteRows, RowDetailsOfWalksAndRides) {
  auto route = twoChangePlan();
  auto list = busRows(*route);
  const BusRouteDetailItem& start = rowAt(list, 0);
  EXPECT_EQ(start.timeAndDist, "4分钟, 300米");
  EXPECT_EQ(start.typeImage, "routedetail_icon_walk.png") << "the start row keeps the first walk's fields";
  const BusRouteDetailItem& bus = rowAt(list, 1);
  // The 12 comes from the ride's stop count, not from the length of its station list, which has
  // three names.
  EXPECT_EQ(bus.directionAndStopNumber, (std::vector<std::string>{"科学大道站-休宁路站方向", "12站"}));
  EXPECT_TRUE(bus.timeAndDist.empty());
  // Asserted, not just expected, since the next lines index into the list. The three stations are
  // those of kLine1, although this plan moves the alighting stop to 长江中路站.
  ASSERT_EQ(bus.unfoldItemList.size(), 3u);
  EXPECT_EQ(bus.unfoldItemList[1]->textInfo, "环城南路站");
  EXPECT_EQ(bus.unfoldItemList[1]->busRouteDetailUnfoldType, RouteDetailUnfoldItem::kBusStop);
  const BusRouteDetailItem& change = rowAt(list, 2);
  // The flag sits on the walk that leads to the metro. The metro row then carries isSubStart, and
  // the walk after it carries isSubEnd.
  EXPECT_TRUE(change.isTransferSub);
  const BusRouteDetailItem& metro = rowAt(list, 3);
  EXPECT_TRUE(metro.isSubStart);
  EXPECT_FALSE(metro.isSubEnd);
  EXPECT_EQ(metro.typeImage, "routedetail_icon_sub.png");
  EXPECT_EQ(metro.unfoldItemList.at(0)->busRouteDetailUnfoldType, RouteDetailUnfoldItem::kSubwayStation);
  EXPECT_TRUE(rowAt(list, 4).isSubEnd);
  EXPECT_TRUE(rowAt(list, 5).unfoldItemList.empty()) << "a line without stations has nothing to unfold";
}

// A step's own action is the turn at its end, so it is shown on the following step. The actions
// 右转, 左转, empty, empty therefore come out as 直行, 右转, 左转, 直行.
TEST(TransitRouteRows, WalkingStepsTakeTheTurnOfTheStepBefore) {
  auto route = busRoute({walk("北", 500, 6,
                              {step("右转", "科学大道", 200), step("左转", "", 100), step("", "长江路", 120, "u"),
                               step("", "", 80, "o")}),
                         ride(kLine1)});
  auto list = busRows(*route);
  const auto& steps = rowAt(list, 0).unfoldItemList;
  struct Step {
    std::string text, action, icon, distance;
  };
  // Text and turn are independent. A tip replaces the text with the underpass or footbridge
  // wording, while action and icon still come from the step before, as in the third row: 进入地下通道
  // with 左转. A step without a road name reads 无名路.
  const Step expected[] = {
      {"直行,进入科学大道", "直行", "go_straight_in_list_walk.png", "200米"},
      {"右转,进入无名路", "右转", "turn_right_in_list_walk.png", "100米"},
      {"进入地下通道", "左转", "turn_left_in_list_walk.png", "120米"},
      {"上过街天桥", "直行", "go_straight_in_list_walk.png", "80米"},
  };
  // Stops the test before the loop could read past the end of expected.
  ASSERT_EQ(steps.size(), std::size(expected));
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i]->textInfo, expected[i].text) << i;
    EXPECT_EQ(steps[i]->action(), expected[i].action) << i;
    EXPECT_EQ(steps[i]->actionIconName(), expected[i].icon) << i;
    EXPECT_EQ(steps[i]->distance, expected[i].distance) << i;
  }
  // The elements are pointers, so this compares addresses: the block must hold the very same step
  // items, not equal copies.
  EXPECT_EQ(rowAt(list, 0).unfoldSetItem()->unfoldItemList, steps) << "the block holds the same steps";
  // The step lengths add up to the length shown: 200 + 100 + 120 + 80 = 500.
  EXPECT_EQ(rowAt(list, 0).nameDiscription, "步行500米");

  // Steps whose lengths sum to 0 show the walk's own length.
  auto zero = busRoute({walk("北", 420, 6, {step("", "科学大道", 0)}), ride(kLine1)});
  auto zeroRows = busRows(*zero);
  EXPECT_EQ(rowAt(zeroRows, 0).nameDiscription, "步行420米");
}

// One item goes through all three calls, and the order matters: the second call must leave the
// icon set by the first, which a fresh item could not show. An empty action is stored as 直行 and
// gets the straight-on icon.
TEST(TransitRouteRows, TurnIconsOfWalkingSteps) {
  RouteDetailUnfoldItem item;
  item.setAction("左转调头");
  EXPECT_EQ(item.actionIconName(), "turn_around_in_list_walk.png");
  item.setAction("进入环岛");  // not a walking turn: the icon stays
  EXPECT_EQ(item.action(), "进入环岛");
  EXPECT_EQ(item.actionIconName(), "turn_around_in_list_walk.png");
  item.setAction("");
  EXPECT_EQ(item.action(), "直行");
  EXPECT_EQ(item.actionIconName(), "go_straight_in_list_walk.png");
}

// A walk names the boarding stop of the ride after it, or the route's end point when no ride
// follows. Index 1 in a plan of one segment and index -1 both give an empty sentence.
TEST(TransitRouteRows, SentencesOfEachSegmentKind) {
  struct Case {
    const char* what;
    std::vector<std::shared_ptr<RouteSegment>> segments;
    int index;
    std::string sentence;
  };
  // Has an entrance but no exit and no direction. A walk towards it thus names A出口, while its own
  // sentence stops at the station name without brackets or exit.
  Ride metro{RouteBusSegment::kRail, "地铁1号线", "", "长江中路站", "拱辰街站", 1, {}, "A出口", ""};
  // The last two arguments of walk choose the wording: transfer 1 makes it a change, tips 1 adds
  // the footbridge and tips 2 the underpass. A change walk with no ride after it falls back to the
  // ordinary sentence to the end point.
  const Case cases[] = {
      {"walk to the end", {ride(kLine1), walk("东", 200, 3)}, 1, "向东步行, 到达休宁路口"},
      {"walk over a footbridge", {walk("北", 300, 4, {}, 0, 1), ride(kLine1)}, 0, "向北步行经天桥, 到达科学大道站"},
      {"walk through an underpass", {walk("北", 300, 4, {}, 0, 2), ride(kLine1)}, 0, "向北步行经地下通道, 到达科学大道站"},
      {"walk to a metro entrance", {walk("南", 300, 4), ride(metro)}, 0, "向南步行, 到达长江中路站A出口"},
      {"transfer", {walk("南", 80, 1, {}, 1), ride(metro)}, 0, "换乘地铁1号线"},
      {"bus", {ride(kLine1)}, 0, "乘坐1路(科学大道站-休宁路站方向), 到达长江东路站"},
      {"bus without direction", {ride({RouteBusSegment::kBus, "2路", "", "一环路站", "太湖路站"})}, 0, "乘坐2路, 到达太湖路站"},
      {"metro without exit", {ride(metro)}, 0, "乘坐地铁1号线, 到达拱辰街站"},
      {"a transfer walk left last", {ride(kLine1), walk("东", 80, 1, {}, 1)}, 1, "向东步行, 到达休宁路口"},
      {"an index past the segments", {ride(kLine1)}, 1, ""},
      {"a negative index", {ride(kLine1)}, -1, ""},
  };
  for (const Case& c : cases) {
    auto route = busRoute(c.segments);
    EXPECT_EQ(BusRouteDetailViewController::segmentDescription(*route, c.index).description, c.sentence) << c.what;
  }
  auto car = directPlan();
  // Only the type changes on a plan that otherwise has a sentence for segment 0, so the empty text
  // comes from the type alone.
  car->type = JsonRoute::kTypeCar;
  EXPECT_TRUE(BusRouteDetailViewController::segmentDescription(*car, 0).description.empty()) << "only bus routes";
}

// Rides of 1路 and 地铁1号线 from a stop, without direction.
std::shared_ptr<RouteBusSegment> bus(std::string on) { return ride({RouteBusSegment::kBus, "1路", "", on, on + "下"}); }
// The alighting stop is the boarding name with 下 added, so a ride from "a" ends at "a下" and has a
// name different from the next boarding stop.
std::shared_ptr<RouteBusSegment> metro(std::string on) {
  return ride({RouteBusSegment::kRail, "地铁1号线", "", on, on + "下"});
}

// A ride's marker depends on both neighbours. The second of two buses gets
// routedetail_bustransfer.png when a walk follows, but routedetail_bustop.png when a metro
// follows.
TEST(TransitRouteRows, MarkersOfNeighbouringRows) {
  struct Case {
    const char* what;
    std::vector<std::shared_ptr<RouteSegment>> segments;
    std::vector<std::string> markers;
  };
  // The first segment takes the start marker whatever its kind, so a plan of a single ride shows
  // just the start and end markers.
  const Case cases[] = {
      {"bus after bus, a walk after", {walk("北", 10, 1), bus("a"), bus("b"), walk("东", 10, 1)},
       {"routedetailstart.png", "routedetail_busbottom.png", "routedetail_bustransfer.png", "routedetail_bustop.png", "routedetailend.png"}},
      {"bus after bus, a metro after", {walk("北", 10, 1), bus("a"), bus("b"), metro("c")},
       {"routedetailstart.png", "routedetail_busbottom.png", "routedetail_bustop.png", "routedetail_subbottom.png", "routedetailend.png"}},
      {"metro after metro", {walk("北", 10, 1), metro("a"), metro("b"), walk("东", 10, 1)},
       {"routedetailstart.png", "routedetail_subbottom.png", "routedetail_subtransfer.png", "routedetail_subtop.png", "routedetailend.png"}},
      {"one segment: start and end only", {bus("a")}, {"routedetailstart.png", "routedetailend.png"}},
  };
  for (const Case& c : cases) {
    auto list = busRows(*busRoute(c.segments));
    std::vector<std::string> markers;
    for (const Row& row : summary(list)) markers.push_back(row.titleImage);
    EXPECT_EQ(markers, c.markers) << c.what;
  }
}

// A ride's second line says "乘坐" and the line; only a metro ride reached by a change walk from
// another ride says "换乘" instead.
TEST(TransitRouteRows, OnlyAMetroRideAfterAChangeWalkSaysChange) {
  struct Case {
    const char* what;
    std::vector<std::shared_ptr<RouteSegment>> segments;
    std::vector<std::string> rides;  // the second lines of the ride rows, in order
  };
  // The second and third cases differ only in the transfer argument of the middle walk, which
  // turns 乘坐地铁1号线 into 换乘地铁1号线. Every plan opens with a walk, so that no ride is absorbed by the
  // start row.
  const Case cases[] = {
      {"a walk to the first ride", {walk("北", 10, 1), metro("a"), walk("东", 10, 1)}, {"乘坐地铁1号线"}},
      {"a walk between rides that is no change", {walk("北", 10, 1), bus("a"), walk("南", 10, 1), metro("b"), walk("东", 10, 1)},
       {"乘坐1路", "乘坐地铁1号线"}},
      {"a change walk", {walk("北", 10, 1), bus("a"), walk("南", 10, 1, {}, 1), metro("b"), walk("东", 10, 1)},
       {"乘坐1路", "换乘地铁1号线"}},
      {"metro after metro", {walk("北", 10, 1), metro("a"), metro("b"), walk("东", 10, 1)}, {"乘坐地铁1号线", "乘坐地铁1号线"}},
      {"a bus after a change walk", {walk("北", 10, 1), metro("a"), walk("南", 10, 1, {}, 1), bus("b"), walk("东", 10, 1)},
       {"乘坐地铁1号线", "乘坐1路"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> rides;
    // The route and the item list are temporaries that are gone before the loop body runs. This
    // works because summary returns rows that own copies of their strings.
    for (const Row& row : summary(busRows(*busRoute(c.segments)))) {
      if (row.kind == BusRouteDetailItem::kBus || row.kind == BusRouteDetailItem::kSubway) rides.push_back(row.nameDiscription);
    }
    EXPECT_EQ(rides, c.rides) << c.what;
  }
}

TEST(TransitRouteRows, OtherLinesOfARide) {
  // Works on a copy, since kLine1 is const and shared by the other tests. The same line without
  // options follows as the second ride, to show that its text stays empty.
  Ride withOptions = kLine1;
  withOptions.options = {"8路", "11路"};
  auto list = busRows(*busRoute({walk("北", 10, 1), ride(withOptions), ride(kLine1)}));
  // Each name is followed by two spaces, the last one included.
  EXPECT_EQ(rowAt(list, 1).otherInfo, "还可乘坐: 8路  11路  ");
  EXPECT_EQ(rowAt(list, 2).otherInfo, "");
}

TEST(TransitRouteRows, BadPlansGiveFewerRowsNeverACrash) {
  EXPECT_TRUE(busRows(*busRoute({})).empty()) << "no segments, no rows";
  // A segment of another kind is skipped; a missing segment too.
  auto odd = busRoute({std::make_shared<RouteCarSegment>(), nullptr, ride(kLine1)});
  // Had the car segment and the null entry been given rows, three segments and the end row would
  // make four.
  auto list = busRows(*odd);
  EXPECT_EQ(summary(list).size(), 2u);

  // From an answer: a line without stations, a plan whose lists are short or missing.
  const char* answers[] = {
      R"({"info":{"type":15,"count":1,"start":{"query":"A"},"dest":{"query":"B"}},
          "detail":{"intervals":[[{"type":1,"name":"1路","segment":"1,1;2,2"}]],
                    "trans":[{"walk":{"distance":0}},{"walk":{"distance":0}}]}})",
      R"({"info":{"type":15,"count":1},"detail":{"intervals":[[{"type":2,"name":"地铁1号线"}]],"trans":[]}})",
      R"({"info":{"type":15,"count":1},"detail":{"intervals":[],"trans":[]}})",
      R"({"info":{"type":15,"count":1},"detail":{"intervals":[[]],"trans":[{"walk":{}}]}})",
      R"({"info":{"type":15,"count":1},"detail":"nothing"})",
  };
  for (const char* text : answers) {
    auto content = platform::parseJSON(text);
    // Each text is well-formed JSON, so what is tried here is content of the wrong shape, not a
    // syntax error. The value may be read only after this check.
    ASSERT_TRUE(content.ok()) << text;
    auto route = JsonRoute::initWithContent(*content);
    std::vector<BusRouteDetailEntry> rows;
    updateRouteDetailDataForBus(*route, rows);
    for (const auto& entry : rows) {
      const auto& item = std::get<std::shared_ptr<BusRouteDetailItem>>(entry);
      // None of the answers lists a station or a walking step, so an unfold item could not have
      // come from the data.
      EXPECT_TRUE(item->unfoldItemList.empty()) << text;
    }
    // Runs to i == size on purpose, to ask for one index past the last segment. The sentence is
    // dropped, as the call only has to return.
    for (size_t i = 0; i <= route->segmentsTest.size(); ++i) BusRouteDetailViewController::segmentDescription(*route, int(i));
  }
}

TEST(TransitRouteRows, AWalkingOnlyBusAnswerGetsAWalkRowAndAnEndRow) {
  // The segments are plain walking steps, not the RouteBusSegment walks of the other plans, though
  // the route type is still bus.
  auto route = busRoute({step("", "科学大道", 300), step("左转", "长江路", 200)});
  // Replaces the 6400 that busRoute sets with the sum of the two steps, 300 + 200.
  route->distance = 500;
  auto list = busRows(*route);
  EXPECT_EQ(summary(list), (std::vector<Row>{{1, "科学大道", "步行500米", "", "walk_in_list.png"}, {5, "休宁路口", "", "", "routedetailend.png"}}));
  // Both steps share one row and become its unfold items.
  EXPECT_EQ(rowAt(list, 0).unfoldItemList.size(), 2u);
}

TEST(TransitRouteRows, WalkingRouteRows) {
  // Builds a three-step walk whose ends carry a compass word and a distance in userInfo. An empty
  // word leaves userInfo unset, which stands for an end without details.
  auto walking = [](std::string startDir, std::string endDir, std::string startName) {
    auto route = std::make_shared<JsonRoute>();
    route->type = JsonRoute::kTypeWalk;
    route->startPoint = GVPointInfo::initWithName(std::move(startName), {0, 0});
    route->endPoint = GVPointInfo::initWithName("大蜀山", {0, 0});
    if (!startDir.empty()) route->startPoint->setUserInfo(platform::Value::dictionary({{"dir", startDir}, {"distance", 50}}));
    if (!endDir.empty()) route->endPoint->setUserInfo(platform::Value::dictionary({{"dir", endDir}, {"distance", 30}}));
    auto a = step("左转", "长江中路", 400);
    // The first step has no turn before it, so its row uses this direction: 向南步行. Its own 左转
    // appears on the second row.
    a->direction = "南";
    route->segmentsTest = {a, step("右转", "", 300), step("", "桥", 60, "u")};
    return route;
  };
  struct Case {
    const char* what;
    std::shared_ptr<JsonRoute> route;
    std::vector<std::pair<std::string, std::string>> rows;  // walkText, walkDistance
  };
  // One-character directions read 向东步行 and 正北方向, two-character ones 朝东南方向步行 and 西北方向. A word that
  // is no direction blanks the sentence but keeps the row, and the start still shows its 50米.
  // Without userInfo both end rows are left out, so 5 rows become 3.
  const Case cases[] = {
      {"cardinal ends",
       walking("东", "北", "合肥站"),
       {{"从合肥站出发,向东步行", "50米"}, {"向南步行,沿长江中路", "400米"}, {"左转,沿无名路段", "300米"}, {"进入地下通道", "60米"},
        {"到达终点", "大蜀山在正北方向30米"}}},
      {"diagonal ends, no start name",
       walking("东南", "西北", ""),
       {{"从未知地点出发,朝东南方向步行", "50米"}, {"向南步行,沿长江中路", "400米"}, {"左转,沿无名路段", "300米"}, {"进入地下通道", "60米"},
        {"到达终点", "大蜀山在西北方向30米"}}},
      {"no compass word", walking("上", "下", "合肥站"),
       {{"", "50米"}, {"向南步行,沿长江中路", "400米"}, {"左转,沿无名路段", "300米"}, {"进入地下通道", "60米"}, {"到达终点", ""}}},
      {"ends without details", walking("", "", "合肥站"), {{"向南步行,沿长江中路", "400米"}, {"左转,沿无名路段", "300米"}, {"进入地下通道", "60米"}}},
  };
  for (const Case& c : cases) {
    std::vector<BusRouteDetailEntry> list;
    updateRouteDetailDataForWalk(*c.route, list);
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& entry : list) {
      // Walking routes fill the list with the other row type, so summary and rowAt cannot be used
      // on it.
      const auto& item = std::get<std::shared_ptr<WalkRouteDetailItem>>(entry);
      rows.emplace_back(item->walkText, item->walkDistance);
    }
    EXPECT_EQ(rows, c.rows) << c.what;
  }
}

}  // namespace
