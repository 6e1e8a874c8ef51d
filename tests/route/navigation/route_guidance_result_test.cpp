/*
 * Hands answer texts to RouteGuidanceResult and checks the points, events, accessories, junction
 * pictures and traffic it reads from them. Most tests start from one small three-segment answer,
 * change a field or two in the Value tree, write it out as JSON and parse that text, so a check
 * depends on the whole path from text to getters. The last test uses the sample answers of the
 * test support instead and also sends a route found by RouteSearchParser through the same parser.
 */
#include "route/navigation/route_guidance_result.hpp"

#include <gtest/gtest.h>

#include "platform/foundation/json.hpp"
#include "route/model/json_route.hpp"
#include "route/nav/wide_string.hpp"
#include "route/route_search_parser.hpp"
#include "tests/route/navigation/navigation_test_support.hpp"

namespace {

using platform::Value;

// The defaults are a pair that parse accepts. Error 1 or type 75 makes it refuse the answer.
Value head(int error = 0, int type = 44) { return Value::dictionary({{"error", error}, {"type", type}}); }

// coorStart counts points, not numbers in "coors". The action is sent under the key "intersection"
// and comes back as the event's action.
Value segment(int coorStart, int action, std::string road) {
  return Value::dictionary({{"coorStart", coorStart}, {"intersection", action}, {"roadName", std::move(road)}});
}

std::string answerText(Value root) { return *platform::writeJSON(root); }

// The ten numbers of "coors" make five points: (0,0), (100,0), (200,0), (200,100), (200,200). The
// segments start at points 0, 2 and 3, which are all inside the list, and the last point has index
// 4. The two times differ on purpose, so a test can tell which one was read.
Value threeSegments() {
  return Value::dictionary({{"info", head()},
                            {"routeid", "r-1"},
                            {"distance", 900},
                            {"traffictime", 7},
                            {"time", 5},
                            {"coors", "0,0,10000,0,10000,0,0,10000,0,10000"},
                            {"segmentList", Value::array({segment(0, 2, "长江路"), segment(2, 3, ""), segment(3, 60, "金寨路")})}});
}

// The first pair is absolute and later pairs are steps in hundredths. From 100,200 a step of
// 150,-50 gives 101.5,199.5, held as 101,199. The next step adds to the untruncated sum and gives
// 103,199; adding to the truncated point would give 102,198.
TEST(RouteGuidanceResult, RoutePointsSumInDoublesAndTruncatePerPoint) {
  struct Case {
    const char* coors;
    std::vector<std::pair<int32_t, int32_t>> points;
  } cases[] = {
      {"100,200,150,-50,150,-50", {{100, 200}, {101, 199}, {103, 199}}},
      {"100,200,150", {{100, 200}}},  // an odd last number is ignored
      {"-5,-5,-50,-50", {{-5, -5}, {-5, -5}}},  // -5.5 truncates toward zero
      {"", {}},
  };
  for (const Case& c : cases) {
    RouteGuidanceResult result;
    result.parseNavPoints(c.coors);
    std::vector<std::pair<int32_t, int32_t>> got;
    for (const auto& p : result.mapPoints()) got.emplace_back(p.x, p.y);
    EXPECT_EQ(got, c.points) << c.coors;
  }
}

// The cases fail at successive steps: the JSON itself, its top-level object, "info", then the
// points or the segments. The route id is filled only once "info" is accepted, so it shows how far
// parse came before it returned false.
TEST(RouteGuidanceResult, RefusedAnswersKeepWhatWasReadBeforeTheFailingStep) {
  Value noSegments = threeSegments();
  noSegments.set("segmentList", Value::array());
  Value onePoint = threeSegments();
  // Two numbers make a single point, which is too few for a route although "info" is fine.
  onePoint.set("coors", "1,2");
  Value wrongType = threeSegments();
  wrongType.set("info", head(0, 75));
  Value refused = threeSegments();
  refused.set("info", head(1));
  struct Case {
    std::string text;
    bool infoAccepted;
  } cases[] = {
      {"not json", false},
      {"[1,2]", false},
      {answerText(Value::dictionary({{"info", 3}})), false},
      {answerText(wrongType), false},
      {answerText(refused), false},
      {answerText(onePoint), true},
      {answerText(noSegments), true},
  };
  for (const Case& c : cases) {
    RouteGuidanceResult result;
    EXPECT_FALSE(result.parse(c.text)) << c.text;
    // The text is kept even when it is refused, including text that is not JSON.
    EXPECT_EQ(result.jsonString(), c.text);
    EXPECT_EQ(result.routeId(), c.infoAccepted ? "r-1" : "") << c.text;
    EXPECT_EQ(result.eventPointsCount(), 0) << c.text;
  }
}

// A missing "error" reads 0, like every missing number of the answer.
TEST(RouteGuidanceResult, AnAnswerWithoutAnErrorIsAccepted) {
  Value answer = threeSegments();
  answer.set("info", Value::dictionary({{"type", 44}}));
  RouteGuidanceResult result;
  EXPECT_TRUE(result.parse(answerText(answer)));
  EXPECT_EQ(result.eventPointsCount(), 3);
}

// With both keys present the 7 of "traffictime" is used; the 5 of "time" counts only once the
// other key is gone.
TEST(RouteGuidanceResult, TraffictimeWinsOverTime) {
  Value both = threeSegments();
  Value timeOnly = threeSegments();
  timeOnly.remove("traffictime");
  RouteGuidanceResult a, b;
  ASSERT_TRUE(a.parse(answerText(both)));
  ASSERT_TRUE(b.parse(answerText(timeOnly)));
  EXPECT_EQ(a.totalTime(), 7);
  EXPECT_EQ(b.totalTime(), 5);
}

// An event lies at the end of its segment, so its point is the start of the following one:
// segments starting at 0, 2 and 3 give events at 2 and 3. The last segment has no follower and
// takes the last point, 4.
TEST(RouteGuidanceResult, EventsTakeTheNextSegmentsStartAndNamesTheirRoads) {
  Value root = threeSegments();
  Value::Array segments = root["segmentList"].asArray();
  segments[0].set("sp", Value::array({Value::dictionary({{"name", "合作化路"}})}));
  segments[1].set("sp", Value::array({3}));  // not an object: no signpost
  root.set("segmentList", Value(segments));
  RouteGuidanceResult result;
  ASSERT_TRUE(result.parse(answerText(root)));
  ASSERT_EQ(result.eventPointsCount(), 3);
  const auto& events = result.eventPoints();
  EXPECT_EQ(events[0].pointIndex, 2);
  EXPECT_EQ(events[1].pointIndex, 3);
  EXPECT_EQ(events[2].pointIndex, result.mapPointsCount() - 1);
  // The signpost name comes from the "sp" list of the event's own segment, not from the road of
  // the next one.
  EXPECT_EQ(stringFromUTF16Buffer(events[0].nextName), "合作化路");
  EXPECT_EQ(stringFromUTF16Buffer(events[1].nextName), "");
  // Segment 1 was sent with an empty road name, which is replaced by the text for an unnamed road.
  EXPECT_EQ(stringFromUTF16Buffer(events[1].roadName), "无名路");
  EXPECT_EQ(events[2].action, 60);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(events[size_t(i)].type, 1);
    EXPECT_EQ(events[size_t(i)].imageIndex, i);
  }
}

TEST(RouteGuidanceResult, HoldsTheFirst64AccessoriesOfTheKnownKinds) {
  // Tips: one of each kind (3 is not one), then 70 cameras; 64 are held in route order.
  Value tips = Value::array();
  // The tips all carry the same distance, camera type and speed, so the values checked below show
  // which of these fields each kind reads.
  for (int kind : {2, 3, 4, 5, 6, 7, 8, 9}) {
    tips.push(Value::dictionary({{"tips_type", kind}, {"coorStart", 1}, {"name", "k" + std::to_string(kind)},
                                 {"next_sapa_dist", 5000}, {"type", 3}, {"speed", 60}, {"pointx", 7}, {"pointy", 8}}));
  }
  Value cameras = Value::array();
  for (int i = 0; i < 70; ++i) cameras.push(Value::dictionary({{"tips_type", 4}, {"coorStart", 2}, {"speed", i}}));
  Value root = threeSegments();
  Value::Array segments = root["segmentList"].asArray();
  segments[0].set("grade_id", 2);
  segments[0].set("tips", tips);
  segments[1].set("tips", cameras);
  root.set("segmentList", Value(segments));
  RouteGuidanceResult result;
  ASSERT_TRUE(result.parse(answerText(root)));
  ASSERT_EQ(result.accessoryPointsCount(), 64);
  const _RouteGuidanceAccessoryPoint* held = result.accessoryPoints();
  // The held type is not the tips_type sent: 2 becomes 3, 4 stays 4, 5 becomes 2 and 6 becomes 5.
  // Six of the eight tips are held, so the cameras of segment 1 begin at index 6.
  const int32_t expectedTypes[] = {3, 4, 2, 5, 6, 8};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(held[i].type, expectedTypes[i]) << i;
  EXPECT_EQ(held[0].value, 5000);  // the next service area
  EXPECT_EQ(held[1].cameraType, 3);
  EXPECT_EQ(held[1].value, 60);    // speed limit
  EXPECT_EQ(held[2].value, 0);     // a toll station carries no value
  // The grade is the grade_id of the segment that holds the tip; the tip itself has none.
  EXPECT_EQ(held[0].grade, 2);
  EXPECT_EQ(held[0].point.x, 7);
  EXPECT_EQ(stringFromUTF16Buffer(held[3].name), "k6");
  EXPECT_EQ(held[6].value, 0);     // the first of the 70 cameras
  EXPECT_EQ(held[63].value, 57);   // 6 + 58 cameras = 64
}

TEST(RouteGuidanceResult, JunctionImagesBelongToTheirSegments) {
  Value root = threeSegments();
  Value::Array segments = root["segmentList"].asArray();
  segments[1].set("br", Value::array({7, Value::dictionary({{"pattern", "http://h/p/a.png"}, {"arrow", "http://h/a/l.png"}})}));
  root.set("segmentList", Value(segments));
  root.set("traffic", Value::array({Value::dictionary({{"c", 2}, {"f", 0}, {"t", 2}, {"s", 30}, {"d", 200}})}));
  RouteGuidanceResult result;
  ASSERT_TRUE(result.parse(answerText(root)));
  // There is one list for each segment, empty ones included, so a picture index is also a segment
  // index.
  ASSERT_EQ(result.trafficImageArray().size(), 3u);
  EXPECT_EQ(result.trafficImageArray()[1].size(), 1u);  // the number is not an object
  EXPECT_EQ(result.currentImageInfo(), nullptr);
  EXPECT_FALSE(result.hasImageInfoAtIndex(0));
  EXPECT_TRUE(result.hasImageInfoAtIndex(1));
  EXPECT_TRUE(result.hasImageInfoAtIndex(3));   // past the end: the scan stops there
  EXPECT_TRUE(result.hasImageInfoAtIndex(-1));
  result.setNextImageIndex(1);
  ASSERT_NE(result.nextDownloadImageInfo(), nullptr);
  EXPECT_EQ(result.nextDownloadImageInfo()->arrowUrl(), "http://h/a/l.png");
  // Index 9 is beyond the three lists; the getter answers null instead of reading past the end.
  result.setCurrentImageIndex(9);
  EXPECT_EQ(result.currentImageInfo(), nullptr);
  ASSERT_EQ(result.traffics().size(), 1u);
  // The colour is read from "c" and the distance from "d".
  EXPECT_EQ(result.traffics()[0][0].color, 2);
  EXPECT_EQ(result.traffics()[0][0].distance, 200);
}

// The service's navigation answer and a car route picked in route search both load, and the
// navigation answer turns back into a route record for favourites.
TEST(RouteGuidanceResult, ReadsTheServicesNavigationAnswerAndAStoredCarRoute) {
  RouteGuidanceResult navigation;
  ASSERT_TRUE(navigation.parse(navtest::sampleAnswer()));
  EXPECT_FALSE(navigation.routeId().empty());
  EXPECT_GT(navigation.totalDistance(), 1000);
  EXPECT_GT(navigation.accessoryPointsCount(), 0);
  bool someImages = false;
  for (int32_t i = 0; i < navigation.eventPointsCount(); ++i) someImages = someImages || !navigation.hasImageInfoAtIndex(i);
  EXPECT_TRUE(someImages);
  const auto route = navigation.jsonRoute();
  ASSERT_TRUE(route);
  EXPECT_TRUE(route->isTypeCar());

  const auto search = RouteSearchParser().parseRoute(navtest::sampleAnswer("&mt=2"));
  ASSERT_TRUE(search && search->hasRoutes());
  RouteGuidanceResult picked;
  ASSERT_TRUE(picked.parse(search->routes.front()->jsonString()));
  // The two parses are compared by their number of points and their first action, not point by
  // point.
  EXPECT_EQ(picked.mapPoints().size(), navigation.mapPoints().size());
  EXPECT_EQ(picked.eventPoints().front().action, navigation.eventPoints().front().action);
}

}  // namespace
