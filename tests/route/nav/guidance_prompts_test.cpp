/*
 * Checks what the engine says and when, from whole drives down to single texts. Some tests load a
 * route and feed fixes, so that matching, prompt windows and callbacks work together; others call
 * the prompt or formatting methods directly with a distance already set, which needs no route.
 * RecordingGuidance collects the callbacks in order, and the expected lists include silence as an
 * empty list. Its `accept` answer matters, because a refused prompt is composed again at the next
 * fix.
 */
#include <gtest/gtest.h>

#include "tests/route/nav/ascii_route.hpp"

namespace {

// Drives the route from its first point to its last in steps of `step` metres at `speed`, heading
// along each segment; `mark` is the remaining distance to `junction` (a point index) at each fix.
void drive(RecordingGuidance& guidance, const std::vector<_RouteGuidanceMapPoint>& points, int step, float speed,
           size_t junction) {
  // Distance covered on the segments already finished; `junctionAt` is the distance from the start
  // to the junction. Their difference gives the mark, which turns negative beyond the junction: 50
  // m past it the mark is -50.
  int32_t travelled = 0;
  int32_t junctionAt = 0;
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    // The sum of both differences is the true length only for segments parallel to an axis, which
    // is also all that the four courses below can express.
    const int32_t length = std::abs(points[i + 1].x - points[i].x) + std::abs(points[i + 1].y - points[i].y);
    if (i < junction) junctionAt += length;
  }
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const auto a = points[i];
    const auto b = points[i + 1];
    const int32_t length = std::abs(b.x - a.x) + std::abs(b.y - a.y);
    const float course = b.x > a.x ? 90.0f : b.x < a.x ? 270.0f : b.y > a.y ? 0.0f : 180.0f;
    // Later segments begin one step in, because the last fix of the segment before was already at
    // the shared corner. That holds when each length is a multiple of `step`; otherwise the corner
    // gets no fix. The first segment must not have zero length, since the position is divided by
    // it.
    for (int32_t s = (i == 0 ? 0 : step); s <= length; s += step) {
      const _RouteGuidanceMapPoint p{a.x + (b.x - a.x) * s / length, a.y + (b.y - a.y) * s / length};
      guidance.mark = junctionAt - (travelled + s);
      guidance.feed(makeFix(p, course, speed));
    }
    travelled += length;
  }
}

TEST(GuidancePrompts, ADriveThroughAGradeOneJunctionToTheGoal) {
  // Cell = 100 m. East along 长江路 for 1.5 km, left at B into 金寨路, arrive at C after 500 m.
  //                    C      prompts, by metres before B:
  //                    |        1150: "1公里后，向左转，驶入金寨路"
  //                    |         650: "600米后，向左转，驶入金寨路"
  //                    |         500: junction near (5)
  //                    |          50: "前方，向左转"
  //   A----------------B       after B: passed (6), near C (5); 50 m before C: arrival
  const auto route = AsciiRoute::parse(R"(
    ...............C
    ...............|
    ...............|
    ...............|
    ...............|
    A--------------B
  )", 100);
  RecordingGuidance guidance;
  guidance.load(route.points, {makeEvent(1, 2, 1, "长江路"), makeEvent(2, 60, 1, "金寨路")});
  // Fixes come every 50 m, so a mark in the expected list is the first fix at which the report was
  // due, not the exact threshold. At mark -50 the goal C is 450 m ahead, already inside the 500 m
  // at which B was reported near, so passing B and nearing C arrive with the same fix.
  drive(guidance, route.points, 50, 1.5f, 1);
  const std::vector<Heard> expected = {
      {kRouteGuidancePrompt, "1公里后，向左转，驶入金寨路", 1150},
      {kRouteGuidancePrompt, "600米后，向左转，驶入金寨路", 650},
      {kRouteGuidanceJunctionNear, "", 500},
      {kRouteGuidancePrompt, "前方，向左转", 50},
      {kRouteGuidanceJunctionPassed, "", -50},
      {kRouteGuidanceJunctionNear, "", -50},
      {kRouteGuidancePrompt, "前方，到达目的地附近，", -450},
      {kRouteGuidanceArrival, "", -450},
  };
  EXPECT_EQ(guidance.heard, expected);
}

// Composes one junction prompt for an event at an effective distance.
std::vector<Heard> compose(_RouteGuidanceEventPoint event, int32_t distance,
                           const _RouteGuidanceEventPoint* following = nullptr, float speed = 0, int32_t accept = 1) {
  // No route is loaded and no fix is fed: the event carries its distance itself, and `mark` stays
  // 0, hence the 0 in the expected entries. The event is a copy, so whatever the prompt stores in
  // it does not reach the caller's table.
  RecordingGuidance guidance;
  guidance.accept = accept;
  event.distance = distance;
  guidance.engine->PromptEvent(&event, following, speed);
  return guidance.heard;
}

TEST(GuidancePrompts, JunctionTexts) {
  // Paired below with a turn 80 m ahead, this one lies 50 m behind it, close enough to be added as
  // "然后向右转".
  auto following = makeEvent(2, 3, 1, "金寨路");
  following.distance = 130;
  auto onto = makeEvent(1, 3, 0, "长江路", "中山路");
  onto.enterAction = 1;
  struct Case {
    _RouteGuidanceEventPoint event;
    int32_t distance;
    const _RouteGuidanceEventPoint* following;
    std::vector<Heard> expected;
  };
  // The numbers are callback codes: 1 carries the text, 5 reports the junction near and 7 the
  // arrival. The near report comes before the text of the same call, and it comes even when no
  // text is due, as for the arrival at 120 m.
  const Case cases[] = {
      {makeEvent(1, 3, 0, "长江路", "中山路"), 2000, nullptr, {{1, "2公里后，向右转，驶入中山路", 0}}},
      {onto, 1000, nullptr, {{1, "1公里后，向右转，上桥驶入中山路", 0}}},
      {makeEvent(1, 12, 5, "长江路", "长江路"), 300, nullptr, {{1, "300米后，保持左侧行驶", 0}}},
      {makeEvent(1, 20, 5, "长江路", "金寨路"), 600, nullptr, {{1, "600米后，向右前方，驶入金寨路", 0}}},
      {makeEvent(1, 2, 1, "长江路", "金寨路"), 80, &following, {{5, "", 0}, {1, "前方，向左转，然后向右转", 0}}},
      {makeEvent(1, 62, 5, "长江路"), 40, nullptr,
       {{5, "", 0}, {1, "前方，到达目的地附近，目的地在当前道路右侧", 0}, {7, "", 0}}},
      {makeEvent(1, 62, 5, "长江路"), 600, nullptr, {{1, "600米后，到达目的地附近，", 0}}},
      {makeEvent(1, 61, 0, "长江路"), 120, nullptr, {{5, "", 0}}},  // an arrival waits until 50 m
      {makeEvent(1, 3, 5, "长江路"), 5000, nullptr, {{1, "前方5公里，请保持顺行", 0}}},
      {makeEvent(1, 3, 5, "长江路"), 400, nullptr, {}},  // between windows: silence
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compose(c.event, c.distance, c.following), c.expected) << c.distance;
  }
}

TEST(GuidancePrompts, FollowOnTexts) {
  // This event 500 m ahead (grade 5, window 300 m is not due; force the prompt to see the text).
  struct Case {
    int32_t action, followingAction, followingGrade, gap;
    std::string expected;
  };
  // `gap` is the distance between the two junctions. At 500 m the follow-on is spoken for grade 0
  // but not for grade 5, while at 200 m grade 5 is enough.
  const Case cases[] = {
      {3, 2, 5, 50, "600米后，向右转，驶入金寨路，然后向左转"},
      {3, 10, 5, 200, "600米后，向右转，驶入金寨路，然后保持左侧行驶"},
      {3, 21, 0, 500, "600米后，向右转，驶入金寨路，然后保持右侧行驶"},
      {3, 21, 5, 500, "600米后，向右转，驶入金寨路"},  // too far behind for a lesser road
      {1, 1, 5, 200, "600米后，直行，驶入金寨路"},      // straight on twice says nothing more
      {3, 1, 5, 200, "600米后，向右转，驶入金寨路，然后直行"},
  };
  for (const Case& c : cases) {
    auto following = makeEvent(2, c.followingAction, c.followingGrade, "金寨路");
    following.distance = 600 + c.gap;
    const auto heard = compose(makeEvent(1, c.action, 5, "长江路", "金寨路"), 600, &following);
    // Stops the test before back(), which must not be called on an empty vector.
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back().text, c.expected);
  }
  // A roundabout names the exit and the road after it in its early windows.
  auto exit = makeEvent(2, 52, 5, "金寨路", "望江路");
  // The entry is 1000 m ahead and the exit 500 m after it. The road spoken is the exit's next
  // name, 望江路, not the next name 环岛 of the entry itself.
  exit.distance = 1500;
  EXPECT_EQ(compose(makeEvent(1, 5, 0, "长江路", "环岛"), 1000, &exit).back().text,
            "1公里后，进入环岛，请出第二出口，驶入望江路");
}

TEST(GuidancePrompts, StagesSpeakOnceAndARefusedPromptComesAgain) {
  // B lies at x = 1200, so the fixes from 590 to 640 are 610 down to 560 m before it.
  const auto route = AsciiRoute::parse("A-----------B------C", 100);
  RecordingGuidance guidance;
  guidance.load(route.points, {makeEvent(1, 3, 5, "长江路"), makeEvent(2, 60, 5, "金寨路")});
  guidance.feed(makeFix({590, 0}, 90, 1.5f), 1);
  EXPECT_TRUE(guidance.heard.empty()) << "mode 1 matches without prompting";
  guidance.accept = 0;
  guidance.feed(makeFix({600, 0}, 90, 1.5f));
  guidance.feed(makeFix({610, 0}, 90, 1.5f));
  ASSERT_EQ(guidance.heard.size(), 2u);
  // Heard also compares the mark, but nothing moves it here, so equality means the same text at
  // 600 m and at 590 m.
  EXPECT_EQ(guidance.heard[1], guidance.heard[0]) << "refused: composed again";
  guidance.accept = 1;
  guidance.heard.clear();
  guidance.feed(makeFix({620, 0}, 90, 1.5f));
  guidance.feed(makeFix({630, 0}, 90, 1.5f));
  ASSERT_EQ(guidance.heard.size(), 1u) << "accepted: the window is closed";
  // Asking to hear it again (mode 2) speaks at the current distance.
  guidance.heard.clear();
  // The window was closed by the accepted prompt, so only the request of mode 2 can make the
  // engine speak here, 560 m before B. The request is used up by it: forceFlag() is false again
  // afterwards.
  guidance.feed(makeFix({640, 0}, 90, 1.5f), 2);
  ASSERT_EQ(guidance.heard.size(), 1u);
  EXPECT_EQ(guidance.heard[0].text, "600米后，向右转，驶入金寨路");
  EXPECT_FALSE(guidance.engine->forceFlag());
}

TEST(GuidancePrompts, KeepStraightReminderRepeatsAfter300Fixes) {
  std::vector<_RouteGuidanceMapPoint> points = {{0, 0}, {10000, 0}, {10000, 100}};
  RecordingGuidance guidance;
  guidance.load(points, {makeEvent(1, 3, 5, "长江路")});
  // The fixes run from 9900 m to 9599 m before the turn, one metre apart. That is long enough for
  // one repeat and too short for a second, and far enough for the spoken distance to change from
  // 9.9 to 9.6 km.
  for (int i = 0; i < 302; ++i) guidance.feed(makeFix({100 + i, 0}, 90, 1.5f));
  ASSERT_EQ(guidance.heard.size(), 2u);
  EXPECT_EQ(guidance.heard[0].text, "前方9点9公里，请保持顺行");
  EXPECT_EQ(guidance.heard[1].text, "前方9点6公里，请保持顺行");
}

// Each band and its edges: 50 m more is added before a kilometre text is cut to the tenth.
TEST(GuidancePrompts, DistanceTexts) {
  // Worked through: 1149 + 50 = 1199 is cut to 1.1 km, while 1150 + 50 = 1200 gives 1.2 km. Below
  // a kilometre 75 becomes 80 and 949 becomes 900. After the point, one and two are written as 一
  // and 二, the other digits as figures.
  const std::pair<int32_t, std::u16string> cases[] = {
      {40, u"前方"},          {50, u"前方"},          {51, u"50米后"},        {75, u"80米后"},
      {99, u"100米后"},       {100, u"100米后"},      {949, u"900米后"},      {950, u"1公里后"},
      {1049, u"1公里后"},     {1050, u"1点一公里后"}, {1120, u"1点一公里后"}, {1149, u"1点一公里后"},
      {1150, u"1点二公里后"}, {1234, u"1点二公里后"}, {1249, u"1点二公里后"}, {1250, u"1点3公里后"},
      {1520, u"1点5公里后"},  {1949, u"1点9公里后"},  {1950, u"2公里后"},     {9949, u"9点9公里后"},
      {9950, u"10公里后"},    {10150, u"10点二公里后"}, {19949, u"19点9公里后"}, {19950, u"20公里后"}};
  for (const auto& [metres, text] : cases) {
    RGChar out[kRouteGuidanceTextUnits];
    RouteGuidance::FormatDistance(out, metres, true);
    // The string is built up to the terminating zero, so FormatDistance must write one.
    EXPECT_EQ(std::u16string(out), text) << metres;
  }
}

TEST(GuidancePrompts, RoadNamesAreMadeSpeakable) {
  const std::pair<std::string, std::string> cases[] = {
      {"G4/京港澳高速", "驶入G四.京港澳高速方向"}, {"莘庄立交", "驶入辛庄立交方向"}, {"３１２国道", "驶入三一二国道方向"}};
  for (const auto& [next, spoken] : cases) {
    RecordingGuidance guidance;
    // The name goes through loading first, as on a real route, and is formatted from the engine's
    // own event; loading is where a signpost with "/" becomes a direction.
    guidance.load({{0, 0}, {100, 0}}, {makeEvent(1, 3, 5, "长江路", next)});
    RGChar out[kRouteGuidanceTextUnits];
    RouteGuidance::FormatRoadName(out, kRouteGuidanceTextUnits, guidance.engine->event(0));
    EXPECT_EQ(stringFromUTF16Buffer(out), spoken);
  }
  // Starts with a non-zero unit, so the zero found afterwards proves that a null event yields an
  // empty text instead of an untouched buffer.
  RGChar out[4] = {u'x'};
  RouteGuidance::FormatRoadName(out, 4, nullptr);
  EXPECT_EQ(out[0], 0);
}

_RouteGuidanceAccessoryPoint makeAccessory(int32_t type, int32_t distance, int32_t grade = 0) {
  _RouteGuidanceAccessoryPoint accessory{};
  accessory.type = type;
  accessory.distance = distance;
  accessory.grade = grade;
  return accessory;
}

TEST(GuidancePrompts, RoadsideItemsAndCameras) {
  struct Case {
    _RouteGuidanceAccessoryPoint accessory;
    float speed;
    std::string expected;  // empty: nothing said
  };
  auto service = makeAccessory(3, 600);
  // For a service area `value` is the distance in metres to the next one, spoken as 45公里; for a
  // camera the same field holds the speed limit.
  service.value = 45000;
  auto camera = [](int32_t cameraType, int32_t distance, int32_t limit, int32_t grade = 0) {
    auto c = makeAccessory(4, distance, grade);
    c.cameraType = cameraType;
    c.value = limit;
    return c;
  };
  auto text = makeAccessory(8, 100);
  copyStringToUTF16Buffer("，前方学校", text.name);
  // Speeds are in metres per second and limits in km/h: 20 m/s is 72 km/h, over the limit of 60,
  // while 10 m/s is 36 km/h and gets the same text without the warning. At 8 m/s the camera 650 m
  // ahead is not mentioned at all.
  const Case cases[] = {
      {makeAccessory(2, 600), 0, "600米后，高速收费站，请减速慢行"},
      {makeAccessory(2, 120), 0, "前方，高速收费站，请减速慢行"},
      {service, 0, "600米后，服务区，请检查燃油是否充足，下一服务区距此45公里"},
      {makeAccessory(3, 100), 0, ""},  // a service area only at 600 m
      {makeAccessory(5, 149), 0, "前方，车辆交汇点，请小心驾驶"},
      {makeAccessory(6, 600), 0, ""},  // tunnels only just before them
      {text, 0, "前方，前方学校"},
      {camera(3, 650, 60), 20, "前方650米，固定测速照相，限速60，当前已超速"},
      {camera(3, 650, 60), 10, "前方650米，固定测速照相，限速60"},
      {camera(3, 650, 60), 8, ""},
      {camera(4, 450, 80, 1), 30, "前方400米，移动测速照相，限速80，当前已超速"},
      {camera(4, 350, 80, 5), 0, ""},  // beyond 300 m on a lesser road
      {camera(1, 90, 0), 0, "前方，闯红灯摄像，请依规定行驶"},
      {camera(2, 401, 0), 0, ""},
      {camera(5, 10, 0), 0, ""},
  };
  for (const Case& c : cases) {
    RecordingGuidance guidance;
    // PromptAccessory takes a pointer to a record it may change, and the table is const, so each
    // case works on a copy. The second look must use this same copy to see what the first one left
    // in it.
    auto accessory = c.accessory;
    guidance.engine->PromptAccessory(&accessory, c.speed);
    if (c.expected.empty()) {
      EXPECT_TRUE(guidance.heard.empty()) << c.accessory.type << " at " << c.accessory.distance;
      // An item passed over in silence keeps its flags at zero, so it can still be announced at a
      // later, nearer fix.
      EXPECT_EQ(accessory.promptFlags, 0);
    } else {
      ASSERT_EQ(guidance.heard.size(), 1u) << c.expected;
      EXPECT_EQ(guidance.heard[0].text, c.expected);
      // Spoken once: a second look says nothing.
      guidance.heard.clear();
      guidance.engine->PromptAccessory(&accessory, c.speed);
      EXPECT_TRUE(guidance.heard.empty()) << c.expected;
    }
  }
}

TEST(GuidancePrompts, OnlyTheFirstAccessoryAheadWithinReachIsReported) {
  const auto route = AsciiRoute::parse("A--------------------B", 100);
  struct Case {
    int32_t type;
    int32_t at;  // metres along the route
    bool reported;
  };
  // At 750 m a toll station is reported but a camera is not, and 1000 m is too far for the toll
  // station as well. The negative distance stands for an item already passed: it is placed at x =
  // 0 and the car at x = 50.
  const Case cases[] = {{2, 750, true}, {4, 750, false}, {2, 1000, false}, {2, -50, false}};
  for (const Case& c : cases) {
    auto accessory = makeAccessory(c.type, 0);
    accessory.cameraType = 1;
    accessory.point = {c.at < 0 ? 0 : c.at, 0};
    accessory.pointIndex = 0;
    RecordingGuidance guidance;
    guidance.load(route.points, {makeEvent(1, 60, 5, "x")}, {accessory});
    const auto out = guidance.feed(makeFix({c.at < 0 ? 50 : 0, 0}, 90, 1.5f));
    EXPECT_EQ(out.accessory.type != 0, c.reported) << c.type << " at " << c.at;
    if (c.reported) {
      // The record was loaded with distance 0, so this value is computed by the engine from the
      // fix at the start of the route.
      EXPECT_EQ(out.accessory.distance, c.at);
    }
  }
}

}  // namespace
