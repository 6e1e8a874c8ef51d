/*
 * Checks what the engine holds after a route is loaded: segment lengths, completed names, cleared
 * flags and its own copy of the points. Most tests build points and events, load them through
 * RecordingGuidance, then look at the engine directly or feed it fixes and read the recorded
 * callbacks. A reset and the degenerate routes are checked the same way. The growth of the
 * underlying array is tested on its own, without an engine.
 */
#include <gtest/gtest.h>

#include "tests/route/nav/ascii_route.hpp"

namespace {

TEST(GuidanceLoading, RouteLengthIsTheSumOfWholeMetreSegments) {
  // Cell = 100 m.   A-----B
  //                       |
  //                       C
  const auto route = AsciiRoute::parse(R"(
    A-----B
    ......|
    ......C
  )", 100);
  RecordingGuidance guidance;
  EXPECT_EQ(guidance.load(route.points, {makeEvent(1, 3, 5, "长江路")}), 600 + 200);
  EXPECT_EQ(guidance.engine->segmentLength(0), 600);
  EXPECT_EQ(guidance.engine->segmentLength(1), 200);
}

// One point makes no segment and two equal points make one of zero length, so both loads return 0.
// The second load replaces the first.
TEST(GuidanceLoading, DegenerateRoutes) {
  RecordingGuidance guidance;
  EXPECT_EQ(guidance.load({{1000, 1000}}, {makeEvent(0, 3, 5, "a")}), 0);
  EXPECT_EQ(guidance.load({{1000, 1000}, {1000, 1000}}, {makeEvent(1, 3, 5, "a")}), 0);
  // Two identical points: the only segment is never matched, so the third fix leaves the route.
  for (int i = 0; i < 3; ++i) {
    const auto out = guidance.feed(makeFix({1000, 1000}, 90, 10));
    EXPECT_EQ(out.fix.segmentIndex, -1);
  }
  // `heard` has not been cleared since construction, so a count of one also shows that neither
  // load called back.
  ASSERT_EQ(guidance.heard.size(), 1u);
  EXPECT_EQ(guidance.heard[0].code, kRouteGuidanceOffRoute);
}

TEST(GuidanceLoading, NamesOfEventsAreCompleted) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> roadAndNext;
    std::vector<std::pair<std::string, std::string>> expected;
  };
  const Case cases[] = {
      // A signpost keeps four parts and becomes a direction.
      {{{"长江路", "合肥/南京/上海/杭州/宁波"}}, {{"长江路", "合肥/南京/上海/杭州方向"}}},
      {{{"长江路", "合肥/南京"}}, {{"长江路", "合肥/南京方向"}}},
      // An empty next name is the next road; an unnamed road is "无名路"; the last is the goal.
      {{{"长江路", ""}, {"", ""}, {"金寨路", ""}}, {{"长江路", "无名路"}, {"无名路", "金寨路"}, {"金寨路", "目的地"}}},
  };
  for (const Case& c : cases) {
    std::vector<_RouteGuidanceEventPoint> events;
    for (size_t i = 0; i < c.roadAndNext.size(); ++i) {
      auto event = makeEvent(int32_t(i + 1), 3, 5, c.roadAndNext[i].first, c.roadAndNext[i].second);
      // makeEvent leaves the flags at zero; setting them here is what makes the clearing by the
      // load visible.
      event.promptFlags = 0x3F;
      events.push_back(event);
    }
    std::vector<_RouteGuidanceMapPoint> points;
    // Event i sits on point i + 1, so n events need n + 1 points; with `<` the last event would
    // refer to a point that does not exist.
    for (size_t i = 0; i <= events.size(); ++i) points.push_back({int32_t(i) * 100, 0});
    RecordingGuidance guidance;
    guidance.load(points, events);
    for (size_t i = 0; i < c.expected.size(); ++i) {
      const auto* loaded = guidance.engine->event(int32_t(i));
      EXPECT_EQ(stringFromUTF16Buffer(loaded->roadName), c.expected[i].first);
      EXPECT_EQ(stringFromUTF16Buffer(loaded->nextName), c.expected[i].second);
      EXPECT_EQ(loaded->promptFlags, 0) << "loading clears the flags";
    }
  }
}

TEST(GuidanceLoading, ResetWithdrawsAReportedJunctionOnce) {
  const auto route = AsciiRoute::parse("A-B-C", 100);
  RecordingGuidance guidance;
  guidance.load(route.points, {makeEvent(1, 3, 5, "长江路")});
  guidance.feed(makeFix({50, 0}, 90, 10));  // 150 m before a right turn: the approach is reported
  ASSERT_FALSE(guidance.heard.empty());
  EXPECT_EQ(guidance.heard[0].code, kRouteGuidanceJunctionNear);
  guidance.heard.clear();
  RouteGuidanceReset(guidance.engine);
  // The second reset has no reported junction left to withdraw, so the two calls together give one
  // callback.
  RouteGuidanceReset(guidance.engine);
  ASSERT_EQ(guidance.heard.size(), 1u);
  EXPECT_EQ(guidance.heard[0].code, kRouteGuidanceJunctionPassed);
  // An empty engine copies the fix and reports nothing ahead.
  const auto out = guidance.feed(makeFix({50, 0}, 90, 10));
  EXPECT_EQ(out.fix.x, 50);
  EXPECT_EQ(out.event.type, 0);
  EXPECT_EQ(out.accessory.type, 0);
}

TEST(GuidanceLoading, LoadingCopiesTheCallersRecordsAndGrowsArrays) {
  RecordingGuidance guidance;
  std::vector<_RouteGuidanceMapPoint> points;
  for (int i = 0; i < 300; ++i) points.push_back({i * 10, 0});
  guidance.load(points, {makeEvent(299, 60, 5, "终点路")});
  // The size does not change, so the assignment overwrites the same storage; an engine that only
  // kept the pointer would now see 999999 everywhere. The fix at x = 1005 must still fall on
  // segment 100, from 1000 to 1010.
  points.assign(points.size(), {999999, 999999});  // the engine kept its own copy
  EXPECT_EQ(guidance.engine->pointCount(), 300);
  const auto out = guidance.feed(makeFix({1005, 3}, 90, 10));
  EXPECT_EQ(out.fix.segmentIndex, 100);
}

TEST(GuidanceArray, GrowthRules) {
  RouteGuidanceArray array(sizeof(int32_t));
  std::vector<int32_t> values(300, 7);
  array.load(values.data(), 300);
  // Loading 300 values into an empty array reserves twice that number.
  EXPECT_EQ(array.capacity(), 600);
  array.load(values.data(), 10);
  EXPECT_EQ(array.capacity(), 600) << "a smaller load keeps the buffer";
  RouteGuidanceArray small(sizeof(int32_t));
  const int32_t one = 1;
  small.append(&one);
  EXPECT_EQ(small.capacity(), 256);
  // One value is already in, so this fills the array to exactly 256. The append after it is the
  // first that has to grow the buffer, to 258, which leaves one free place.
  for (int i = 1; i < 256; ++i) small.append(&one);
  small.append(&one);
  EXPECT_EQ(small.capacity(), 258);
  EXPECT_EQ(small.count(), 257);
}

}  // namespace
