#include <gtest/gtest.h>

#include "tests/route/nav/ascii_route.hpp"

namespace {

// Cell = 50 m. The route runs A→B east (400 m), B→C north (300 m), C→D east (400 m). Marks:
//   1 50 m north of A→B       2 50 m west of B→C        3 about 140 m from every road
//   4 on C→D                  5 on B→C                  6 50 m south of A→B
const char* kGrid = R"(
  ........C---4---D
  ........|........
  .......2|........
  ........|........
  ........5........
  ..1.....|........
  A-------B........
  ..6..............
  ..........3......
)";

struct Fixture : ::testing::Test {
  AsciiRoute route = AsciiRoute::parse(kGrid, 50);
  RecordingGuidance guidance;
  void SetUp() override {
    guidance.load(route.points, {makeEvent(1, 2, 5, "长江路"), makeEvent(2, 3, 5, "金寨路"),
                                 makeEvent(3, 60, 5, "望江路")});
  }
  _RouteGuidanceMapPoint mark(char c) { return route.marks.at(c); }
};

TEST_F(Fixture, FixesMatchTheRightSegment) {
  struct Case {
    char mark;
    int dx, dy;     // moved from the mark, metres
    float course;   // -1: none
    int32_t accuracy;
    int32_t segment;  // expected, -1 unmatched
  };
  const Case cases[] = {
      {'1', 0, -40, 90, 10, 0},   // on A→B
      {'2', 25, 0, 0, 10, 1},     // 25 m west of B→C, heading north
      {'4', 0, 0, 90, 10, 2},     // on C→D
      {'3', 0, 0, 90, 10, -1},    // away from every road
      {'6', 0, -10, 90, 10, -1},  // 60 m from A→B: beyond 10 + 40 m with a course
      {'6', 0, -10, -1, 10, 0},   // the same without a course searches 110 m
  };
  for (const Case& c : cases) {
    RecordingGuidance fresh;
    fresh.load(route.points, {makeEvent(1, 2, 5, "长江路"), makeEvent(3, 60, 5, "望江路")});
    const _RouteGuidanceMapPoint p{mark(c.mark).x + c.dx, mark(c.mark).y + c.dy};
    const auto out = fresh.feed(makeFix(p, c.course, 10, c.accuracy));
    EXPECT_EQ(out.fix.segmentIndex, c.segment) << "mark " << c.mark << " course " << c.course;
    if (c.segment >= 0) {
      // The matched position lies on the segment.
      const auto a = route.points[size_t(c.segment)];
      const auto b = route.points[size_t(c.segment) + 1];
      EXPECT_TRUE(out.fix.x >= std::min(a.x, b.x) && out.fix.x <= std::max(a.x, b.x));
      EXPECT_TRUE(out.fix.y >= std::min(a.y, b.y) && out.fix.y <= std::max(a.y, b.y));
    }
  }
}

TEST_F(Fixture, ProgressToTheJunctionAndTheEnd) {
  const auto out = guidance.feed(makeFix({100, 105}, 90, 10));
  EXPECT_EQ(out.fix.segmentIndex, 0);
  EXPECT_EQ(out.fix.x, 100);
  EXPECT_EQ(out.fix.y, 100);
  EXPECT_FLOAT_EQ(out.fix.course, 90.0f);
  EXPECT_EQ(out.event.type, 1);
  EXPECT_EQ(out.event.action, 2);
  EXPECT_EQ(out.event.distance, 300);
  EXPECT_EQ(out.event.remainDistance, 300 + 300 + 400);
  // On B→C the next junction is C.
  const auto north = guidance.feed(makeFix(mark('5'), 0, 10));
  EXPECT_EQ(north.fix.segmentIndex, 1);
  EXPECT_EQ(north.event.pointIndex, 2);
  EXPECT_EQ(north.event.distance, 200);
  // Just before the end the event ahead is the arrival with distance = remaining distance.
  const auto last = guidance.feed(makeFix({route.points[3].x - 20, route.points[3].y}, 90, 10));
  EXPECT_EQ(last.event.action, 60);
  EXPECT_EQ(last.event.distance, last.event.remainDistance);
  EXPECT_EQ(last.event.distance, 20);
}

TEST_F(Fixture, LeavingTheRouteIsReportedOnTheThirdUnmatchedFix) {
  auto offRouteReports = [&] {
    int n = 0;
    for (const auto& h : guidance.heard) n += h.code == kRouteGuidanceOffRoute;
    return n;
  };
  guidance.feed(makeFix({100, 100}, 90, 10));
  guidance.feed(makeFix(mark('3'), 90, 10));
  guidance.feed(makeFix(mark('3'), 90, 10));
  EXPECT_EQ(offRouteReports(), 0) << "two fixes away are not enough";
  guidance.feed(makeFix({120, 100}, 90, 10));  // back on the route: the count restarts
  guidance.feed(makeFix(mark('3'), 90, 10));
  guidance.feed(makeFix(mark('3'), 90, 10));
  EXPECT_EQ(offRouteReports(), 0);
  guidance.feed(makeFix(mark('3'), 90, 10));
  EXPECT_EQ(offRouteReports(), 1);
  guidance.feed(makeFix(mark('3'), 90, 10));
  guidance.feed(makeFix(mark('3'), 90, 10));
  EXPECT_EQ(offRouteReports(), 1) << "once per run of unmatched fixes";
  EXPECT_EQ(guidance.engine->lastMatch().x, 120) << "the last match stays";
}

TEST_F(Fixture, ASlowCarKeepsItsLastMatch) {
  guidance.feed(makeFix({100, 100}, 90, 10));
  // Course 0 at 0.5 m/s: the course is not used, and within 50 + 40 m the car stays put.
  const auto out = guidance.feed(makeFix({170, 130}, 0, 0.5f));
  EXPECT_EQ(out.fix.x, 100);
  EXPECT_EQ(out.fix.speed, 10.0f) << "a full copy of the last match";
  const auto moved = guidance.feed(makeFix({200, 100}, 0, 0.5f));
  EXPECT_EQ(moved.fix.x, 200) << "100 m away is beyond 90 m: matched afresh";
}

TEST(GuidanceMatching, ParallelCarriagewaysFollowTheCourse) {
  // Cell = 10 m. The route goes east on the lower carriageway (A→B), turns (B→C) and comes back
  // west on the upper one (C→D). Fix 1 lies exactly between them.
  const auto route = AsciiRoute::parse(R"(
    D----------C
    .....1.....|
    A----------B
  )", 10);
  for (float course : {90.0f, 270.0f}) {
    RecordingGuidance guidance;
    guidance.load(route.points, {makeEvent(3, 60, 5, "x")});
    const auto out = guidance.feed(makeFix(route.marks.at('1'), course, 10));
    EXPECT_EQ(out.fix.segmentIndex, course == 90.0f ? 0 : 2) << course;
  }
}

TEST(GuidanceMatching, AHeadingCloserToTheCourseWinsWithin14Metres) {
  // The fix is at the origin heading north. Segment N passes 20 m from it with a bearing of 60
  // degrees; segment F passes 30 m from it with a bearing of 20 degrees. Far detours join them.
  const _RouteGuidanceMapPoint nA{-33, -42}, nB{53, 8};    // N, bearing 60
  const _RouteGuidanceMapPoint fA{-45, -37}, fB{-11, 57};  // F, bearing 20
  struct Case {
    std::vector<_RouteGuidanceMapPoint> points;
    const char* why;
  };
  const Case cases[] = {
      // N first, F later: F is at most 14 m farther and 20 < 60 - 30, so F (segment 3) wins.
      {{nA, nB, {-45, 500}, fA, fB}, "the later, better-headed segment"},
      // F first, N later: N is nearer and wins on distance alone (segment 3 again).
      {{fA, fB, {-500, 57}, nA, nB}, "the nearer segment"},
  };
  for (const Case& c : cases) {
    RecordingGuidance guidance;
    guidance.load(c.points, {makeEvent(4, 60, 5, "x")});
    const auto out = guidance.feed(makeFix({0, 0}, 0, 10, 30));
    EXPECT_EQ(out.fix.segmentIndex, 3) << c.why;
  }
}

TEST(GuidanceMatching, JumpPenaltyKeepsTheMatchFromLeaping) {
  // Cell = 50 m. The route climbs from A' (just below B) to B, goes west to C, south to D and east
  // to E', which stops 20 m short of A'. A' and E' are not letters: they share the bottom row.
  //   C---B
  //   |...|
  //   |...|
  //   D--E'A'
  const auto route = AsciiRoute::parse(R"(
    C---B
    |...|
    |...|
    D....
  )", 50);
  const std::vector<_RouteGuidanceMapPoint> points = {{200, 0}, route.points[0], route.points[1], route.points[2],
                                                      {180, 0}};
  RecordingGuidance guidance;
  guidance.load(points, {makeEvent(4, 60, 5, "x")});
  guidance.feed(makeFix({200, 20}, 0, 5));  // on A'→B at 5 m/s
  // Heading east at (190, 0): both the start of A'→B and the end of D→E' are 10 m away, and D→E'
  // has the better heading; but it lies 480 m on along the route, which costs 250 m at 5 m/s.
  const auto out = guidance.feed(makeFix({190, 0}, 90, 5));
  EXPECT_EQ(out.fix.segmentIndex, 0);
  // Without a last match there is no penalty, and the heading decides.
  RecordingGuidance fresh;
  fresh.load(points, {makeEvent(4, 60, 5, "x")});
  EXPECT_EQ(fresh.feed(makeFix({190, 0}, 90, 5)).fix.segmentIndex, 3);
}

}  // namespace
