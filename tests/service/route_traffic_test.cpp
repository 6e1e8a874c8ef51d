/*
 * Checks how a route is matched to traffic roads and cut into stretches of one state each.
 * Straight hand-built roads fix the expected stretches exactly, the sample city's car answer is
 * read back through the app's own parser, and the index's nearest-road lookup is compared with a
 * search over every road piece. Routes are given in server units while the index and the model
 * take client units, so the hand-built roads must pass through clientX and clientY to lie under
 * the route.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "core/coordinate_transformer.hpp"
#include "core/nsdata_gzip.hpp"
#include "route/route_search_parser.hpp"
#include "service/route_traffic.hpp"
#include "tests/service/service_test_support.hpp"

namespace {

// A route of server points along the x axis from `x0`, one every 100 units.
std::vector<ServerPoint> straightRoute(int32_t x0, int32_t y, int count) {
  std::vector<ServerPoint> points;
  for (int i = 0; i < count; ++i) points.push_back({x0 + 100 * i, y});
  return points;
}

int32_t clientX(int32_t serverX) { return CoordinateTransformer::serverToClientX(serverX); }
int32_t clientY(int32_t serverY) { return CoordinateTransformer::serverToClientY(serverY); }

// The first time step at which the two roads' states differ, so the stretches must split.
int64_t stepWhereStatesDiffer(const TrafficModel& model) {
  // Tries 1440 consecutive steps. The caller needs differing states because two neighbouring
  // stretches of the same state could not be told apart in the answer; -1 makes its ASSERT_GE
  // fail.
  for (int64_t step = 29'000'000; step < 29'000'000 + 24 * 60; ++step) {
    if (model.stateOf(model.roads()[0], step) != model.stateOf(model.roads()[1], step)) return step;
  }
  return -1;
}

}  // namespace

TEST(RouteTraffic, StretchesFollowTheRoadsUnderTheRouteAndCoverTheRestAsNoData) {
  // Points 0…4 lie on road 7, 4…8 on road 9, 8…10 on no traffic road.
  const int32_t y = 3'600'000;
  const std::vector<ServerPoint> route = straightRoute(13'000'000, y, 11);
  RouteTrafficIndex index;
  // Both roads contain route point 4, where the first stretch must end and the second begin.
  index.addRoad(7, {{clientX(route[0].x), clientY(y)}, {clientX(route[4].x), clientY(y)}});
  index.addRoad(9, {{clientX(route[4].x), clientY(y)}, {clientX(route[8].x), clientY(y)}});
  const TrafficModel model({{7, clientX(route[2].x), clientY(y)}, {9, clientX(route[6].x), clientY(y)}});
  const int64_t step = stepWhereStatesDiffer(model);
  ASSERT_GE(step, 0) << "the model never tells the two roads apart";

  const RouteTrafficAnswer answer = routeTraffic(route, index, model, step);
  const auto& sections = answer.sections.asArray();
  ASSERT_EQ(sections.size(), 3u);
  struct Expected {
    int64_t from, to;
    uint8_t state;
    int64_t metres;
  };
  // Neighbouring stretches share their boundary point, so one ends at 4 and the next starts at 4.
  // Points 0 to 4 are four gaps of 100 units, hence 400; the check allows 1 for rounding.
  const Expected expected[] = {{0, 4, model.stateOf(model.roads()[0], step), 400},
                               {4, 8, model.stateOf(model.roads()[1], step), 400},
                               {8, 10, RouteTrafficAnswer::kNoData, 200}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sections[i]["f"].asInt(), expected[i].from);
    EXPECT_EQ(sections[i]["t"].asInt(), expected[i].to);
    EXPECT_EQ(sections[i]["c"].asInt(), expected[i].state);
    EXPECT_NEAR(sections[i]["d"].asInt(), expected[i].metres, 1);
  }
  // The overview must be the state of one of the two roads, although the last stretch has no data.
  EXPECT_TRUE(answer.overview == expected[0].state || answer.overview == expected[1].state);
}

TEST(RouteTraffic, ARouteAwayFromEveryRoadHasNoTraffic) {
  RouteTrafficIndex index;
  index.addRoad(7, {{0, 0}, {1000, 0}});
  const TrafficModel model({{7, 500, 0}});
  // Neither a route some 13 million units from the road nor an empty one yields a single no-data
  // stretch: the list is empty.
  EXPECT_TRUE(routeTraffic(straightRoute(13'000'000, 3'600'000, 5), index, model, 0).sections.asArray().empty());
  EXPECT_TRUE(routeTraffic({}, index, model, 0).sections.asArray().empty());
}

// The car answer of the sample city carries the stretches of the traffic layer's model: they cover
// the route's points, and the traffic of the morning rush is not that of the night.
TEST(RouteTraffic, CarAnswersCarryTheCitysTrafficOfTheHour) {
  const std::string target =
      "/?qt=carnav&mt=2&start=2$$$$$$%E5%90%88%E8%82%A5%E7%AB%99&dest=2$$$$$$%E5%A4%A7%E8%9C%80%E5%B1%B1%E5%9B%BD%E5%AE%B6%E6%A3%AE%E6%9E%97%E5%85%AC%E5%9B%AD";
  auto routeAt = [&](int64_t time) {
    const ServiceAnswer answer = sampleService().answer(target, time);
    EXPECT_EQ(answer.status, 200) << answer.error;
    const auto text = inflateValue(answer.body);
    EXPECT_TRUE(text);
    auto result = RouteSearchParser().parseRoute(std::string(text->begin(), text->end()));
    EXPECT_TRUE(result && result->hasRoutes());
    return result ? result->routes.front() : nullptr;
  };
  const auto rush = routeAt(kMorningRush);
  const auto night = routeAt(kMorningRush + 9 * 3600);  // 17:15 + 9 h: past two at night
  ASSERT_TRUE(rush && night);
  ASSERT_FALSE(rush->traffics.empty());
  // The stretches cover the route end to end, one after the other: the map draws them alone.
  int32_t previousEnd = 0;
  bool someTraffic = false;
  for (const auto& entry : rush->traffics) {
    ASSERT_EQ(entry.size(), 1u);
    const RouteTraffic& t = entry[0];
    // Each stretch must begin at the point where the one before ended, the first at point 0, so a
    // gap or an overlap fails here; the check after the loop requires the last to end at the final
    // point.
    EXPECT_EQ(t.from, previousEnd);
    EXPECT_LT(t.from, t.to);
    EXPECT_GE(t.color, 0);
    EXPECT_LE(t.color, 3);
    // A color of 3 does not count as traffic, so a route made of nothing but 3 fails below.
    someTraffic = someTraffic || t.color < 3;
    previousEnd = t.to;
  }
  EXPECT_EQ(size_t(previousEnd), rush->points().size() - 1);
  EXPECT_TRUE(someTraffic) << "the route runs on the city's traffic roads";
  auto colours = [](const JsonRoute& route) {
    std::vector<int32_t> out;
    for (const auto& entry : route.traffics) out.push_back(entry[0].color);
    return out;
  };
  EXPECT_NE(colours(*rush), colours(*night));
}

namespace {

// Projects the point onto the segment and clamps t to the ends. For (5, 3) and the segment (0, 0)
// to (4, 0), t is 20 / 16 = 1.25, clamped to 1, so the distance is that to (4, 0), about 3.16. A
// segment of no length takes t = 0 and measures to its single point.
double distanceToSegment(double x, double y, int32_t ax, int32_t ay, int32_t bx, int32_t by) {
  const double dx = bx - ax, dy = by - ay;
  const double length2 = dx * dx + dy * dy;
  const double t = length2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / length2, 0.0, 1.0) : 0;
  return std::hypot(x - (ax + t * dx), y - (ay + t * dy));
}

}  // namespace

// Against every piece of every road: roads that cross several cells, roads that meet at a point,
// points on the cells' borders and at the roads' own points.
TEST(RouteTraffic, TheRoadAtAPointIsTheNearestWithinTheMatchDistance) {
  constexpr int32_t kCell = RouteTrafficIndex::kCellSize;
  const int32_t left = 100 * kCell, top = 100 * kCell;
  std::mt19937 random(46);
  std::uniform_int_distribution<int32_t> across(left, left + 5 * kCell), step(-7000, 7000);
  std::vector<std::vector<std::pair<int32_t, int32_t>>> roads;
  for (uint32_t road = 0; road < 80; ++road) {
    std::vector<std::pair<int32_t, int32_t>> line;
    // Every third road starts where an earlier one ends.
    if (road % 3 == 2) {
      // The first road to come here is number 2, so roads already holds two entries and the modulo
      // has a divisor.
      line.push_back(roads[random() % roads.size()].back());
    } else {
      line.push_back({across(random), across(random) - left + top});
    }
    for (int i = 1 + int(random() % 3); i > 0; --i) line.push_back({line.back().first + step(random), line.back().second + step(random)});
    roads.push_back(line);
  }
  RouteTrafficIndex index;
  for (uint32_t road = 0; road < roads.size(); ++road) index.addRoad(road, roads[road]);
  std::vector<std::pair<int32_t, int32_t>> points;
  for (int i = 0; i < 4000; ++i) points.push_back({across(random), across(random) - left + top});
  for (int i = 0; i < 400; ++i) {
    // Picks one of the four borders inside the 5 × 5 cells and shifts by -2 to 2 units, so points
    // fall on the border and on both sides of it.
    const int32_t border = left + kCell * int32_t(1 + random() % 4);
    points.push_back({border + int32_t(random() % 5) - 2, across(random) - left + top});
    points.push_back({across(random), border - left + top + int32_t(random() % 5) - 2});
  }
  for (const auto& line : roads) points.insert(points.end(), line.begin(), line.end());
  size_t matched = 0;
  for (const auto& [x, y] : points) {
    double nearest = std::numeric_limits<double>::infinity();
    std::vector<double> byRoad(roads.size(), std::numeric_limits<double>::infinity());
    for (size_t road = 0; road < roads.size(); ++road) {
      for (size_t k = 0; k + 1 < roads[road].size(); ++k) {
        const auto [ax, ay] = roads[road][k];
        const auto [bx, by] = roads[road][k + 1];
        byRoad[road] = std::min(byRoad[road], distanceToSegment(x, y, ax, ay, bx, by));
      }
      nearest = std::min(nearest, byRoad[road]);
    }
    const auto found = index.roadAt(x, y);
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    // A point at exactly the match distance must still find its road; only beyond it is no match
    // expected.
    if (nearest > RouteTrafficIndex::kMatchDistance) {
      EXPECT_FALSE(found);
      continue;
    }
    ASSERT_TRUE(found);
    // Compares distances rather than road numbers, because roads that meet are equally near and
    // either is a right answer. Both values come from distanceToSegment, so exact equality is
    // sound.
    EXPECT_EQ(byRoad[*found], nearest);
    ++matched;
  }
  EXPECT_GT(matched, points.size() / 10) << "enough points lie near a road";
}
