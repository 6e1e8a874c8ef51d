/*
 * Checks how route answers become JsonRoute objects and how these are stored and compared. Fixture
 * files go through RouteSearchParser and inline JSON through JsonRoute::initWithContent; the tests
 * then read segments, totals, descriptions and points. Expected points are passed through
 * engine(), because loaded points are in converted coordinates, not in the numbers of the answer.
 * The test of unnamed ends changes the search parameter of the shared RouteSearchDataManager, so
 * it has to put a usable one back.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/foundation/json.hpp"
#include "route/model/json_route.hpp"
#include "route/route_search_data_manager.hpp"
#include "route/route_search_parser.hpp"
#include "tests/route/route_fixtures.hpp"

namespace {

using Points = std::vector<RoutePoint>;

// Points are absolute pairs, with a comma inside a pair and a semicolon between pairs. A closing
// semicolon adds no point, and an empty text gives an empty list.
TEST(RoutePolylines, BusEncoding) {
  EXPECT_EQ(JsonRoute::parseBusPoints("100,200;300,-400"), (Points{engine(100, 200), engine(300, -400)}));
  EXPECT_EQ(JsonRoute::parseBusPoints(""), Points{});
  EXPECT_EQ(JsonRoute::parseBusPoints("13054700,3745200;"), (Points{engine(13054700, 3745200)}));
}

// The first pair is absolute, and each later pair is an offset in hundredths from the point
// before.
TEST(RoutePolylines, CarEncodingOffsetsInHundredths) {
  // 100,200 then +1.5,-0.5: (101.5, 199.5) truncates to (101, 199); then -1.5,+0.5 gives (100, 200).
  EXPECT_EQ(JsonRoute::parseNavPoints("100,200,150,-50"), (Points{engine(100, 200), engine(101, 199)}));
  EXPECT_EQ(JsonRoute::parseNavPoints("100,200,150,-50,-150,50"),
            (Points{engine(100, 200), engine(101, 199), engine(100, 200)}));
  EXPECT_EQ(JsonRoute::parseNavPoints("100,200,150"), (Points{engine(100, 200)})) << "an odd last number is ignored";
  EXPECT_EQ(JsonRoute::parseNavPoints("100"), Points{});
  EXPECT_EQ(JsonRoute::parseNavPoints(""), Points{});
  // The running x is 10, 10.25, 10.5 and 11, and truncation applies to the output alone, giving
  // 10, 10, 10, 11. Carrying the truncated value forward would lose each fraction and end at 10.
  EXPECT_EQ(JsonRoute::parseNavPoints("10,20,25,25,25,25,50,50"), (Points{engine(10, 20), engine(10, 20), engine(10, 20),
                                                                           engine(11, 21)}))
      << "offsets accumulate unrounded";
}

// The result is null when parsing fails, so callers assert it before reading routes.
std::shared_ptr<RouteResult> parseFixture(const char* name) {
  return RouteSearchParser().parseRoute(readRouteFixture(name));
}

TEST(JsonRouteLoading, CarRoute) {
  const auto result = parseFixture("car.json");
  ASSERT_TRUE(result);
  const JsonRoute& route = *result->routes[0];
  EXPECT_TRUE(route.isTypeCar());
  EXPECT_EQ(route.startPoint->name(), "合肥站");
  EXPECT_EQ(route.startPoint->mapPoint(), (_ZGMapPoint{engine(13054700, 3745200).x, engine(13054700, 3745200).y}));
  EXPECT_EQ(route.time, 25);
  EXPECT_EQ(route.distance, 702);
  EXPECT_EQ(route.lightCount, 3);
  EXPECT_EQ(route.points(), (Points{engine(13054700, 3745200), engine(13054200, 3745200), engine(13054200, 3745000),
                                    engine(13054199, 3744999)}));
  // The casts below are unchecked and the indexes are fixed, so the count is asserted first.
  ASSERT_EQ(route.segmentsTest.size(), 3u);
  const char* actions[] = {"", "左转", "右转"};  // each segment shows the turn that leads into it
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(static_cast<RouteCarSegment&>(*route.segmentsTest[i]).action, actions[i]);
  const auto& first = static_cast<RouteCarSegment&>(*route.segmentsTest[0]);
  ASSERT_EQ(first.keyPlaces.size(), 1u);
  EXPECT_EQ(first.keyPlaces[0].name, "三孝口");
  EXPECT_EQ(static_cast<RouteCarSegment&>(*route.segmentsTest[1]).parkings.size(), 1u);
  // Two layers cover the three segments. The size also guards the indexes that follow.
  ASSERT_EQ(route.segmentLayers.size(), 2u);
  EXPECT_TRUE(route.segmentLayers[0]->isFreeway);
  EXPECT_FALSE(route.segmentLayers[1]->isFreeway);
  EXPECT_EQ(route.segmentLayers[1]->segmentList.size(), 2u) << "an end past the segments stops at the last";
  ASSERT_EQ(route.traffics.size(), 2u);
  EXPECT_EQ(route.traffics[1][0].color, 3);
  EXPECT_EQ(route.trafficOverview, 2);
  EXPECT_EQ(route.distanceInfo, "702米");
  EXPECT_EQ(route.description, "702米(25分钟)");
  // The frame is the bounding box of the points: it starts at their smallest x, 13054199, and
  // reaches to their greatest, 13054700. The 0 passed as y is a filler, because only x is read
  // from those results.
  const GVRect frame = route.frame();
  EXPECT_EQ(frame.origin.x, engine(13054199, 0).x);
  EXPECT_EQ(frame.size.width, engine(13054700, 0).x - engine(13054199, 0).x);
  EXPECT_FALSE(route.isHassub());
}

TEST(JsonRouteLoading, BusPlans) {
  const auto result = parseFixture("bus.json");
  ASSERT_TRUE(result);
  ASSERT_EQ(result->routes.size(), 3u);
  EXPECT_TRUE(result->routes[0]->isTypeWalk());
  EXPECT_TRUE(result->isTypeBus());
  // The walking route comes first in the list, yet the result counts as a bus result and typeRoute
  // gives the first route of that type.
  EXPECT_EQ(result->typeRoute(), result->routes[1]);

  // One leg with a walk on each side: walk, line, walk.
  const JsonRoute& direct = *result->routes[1];
  ASSERT_EQ(direct.segmentsTest.size(), 3u);
  const auto& walk = static_cast<RouteBusSegment&>(*direct.segmentsTest[0]);
  EXPECT_EQ(walk.type, RouteBusSegment::kWalk);
  EXPECT_EQ(walk.time, 1) << "a walk of 0 minutes counts as one";
  EXPECT_EQ(walk.walkDirection, "西");
  EXPECT_EQ(walk.tipsType, 1);
  EXPECT_EQ(walk.tipsStartNum, 1);
  ASSERT_EQ(walk.detailSteps.size(), 1u) << "a step that is no object is skipped";
  EXPECT_EQ(walk.detailSteps[0]->mapPoint, (_ZGMapPoint{engine(13054600, 3745200).x, engine(13054600, 3745200).y}));
  const auto& line = static_cast<RouteBusSegment&>(*direct.segmentsTest[1]);
  EXPECT_EQ(line.type, RouteBusSegment::kBus);
  EXPECT_EQ(line.direction, "合肥站-大蜀山方向");
  EXPECT_EQ(line.on, "合肥站");
  EXPECT_EQ(line.off, "大蜀山");
  EXPECT_EQ(line.coorStart, 2);
  EXPECT_EQ(line.stations.size(), 2u);
  ASSERT_EQ(line.options.size(), 3u);
  EXPECT_EQ(line.options[0]->direction, "大蜀山方向");
  EXPECT_EQ(line.options[1]->direction, "");
  EXPECT_EQ(line.options[0]->coorStart, 0);
  EXPECT_EQ(line.options[0]->on, "") << "alternatives carry no stops or points";
  EXPECT_EQ(line.optionsDescription(), "1路/10路/11路");
  // The two walks add up to 1050 and, with the 9000 of the ride, to 10050, which the description
  // shows as 10.1公里. The time total of 43 includes the minute that the 0-minute walk was raised
  // to.
  EXPECT_EQ(direct.walkDistance, 100 + 950);
  EXPECT_EQ(direct.distance, 100 + 9000 + 950);
  EXPECT_EQ(direct.time, 1 + 30 + 12);
  EXPECT_EQ(direct.description, "43分钟, 10.1公里, 直达");
  EXPECT_EQ(direct.points().size(), 6u);
  EXPECT_EQ(direct.recommendForBus, 1);

  // Two legs: rail then bus, an in-station transfer between them.
  const JsonRoute& transfer = *result->routes[2];
  // This plan has no walk at either end, so the rail leg is segment 0, the transfer walk segment 1
  // and the bus segment 2.
  ASSERT_EQ(transfer.segmentsTest.size(), 3u);
  const auto& rail = static_cast<RouteBusSegment&>(*transfer.segmentsTest[0]);
  EXPECT_EQ(rail.type, RouteBusSegment::kRail);
  EXPECT_EQ(rail.onExit, "A口");
  EXPECT_EQ(rail.offExit, "B口");
  EXPECT_EQ(static_cast<RouteBusSegment&>(*transfer.segmentsTest[1]).isTransfer, 1);
  EXPECT_EQ(static_cast<RouteBusSegment&>(*transfer.segmentsTest[2]).on, "三孝口站");
  // Two lines mean one change, hence 换乘1次 where the plan with a single line says 直达.
  EXPECT_EQ(transfer.description, "31分钟, 10.1公里, 换乘1次");
}

TEST(JsonRouteLoading, WalkRoute) {
  const auto result = parseFixture("walk.json");
  ASSERT_TRUE(result);
  ASSERT_EQ(result->routes.size(), 1u);
  const JsonRoute& route = *result->routes[0];
  EXPECT_EQ(route.time, 1);
  EXPECT_EQ(route.distance, 1234);
  // The text is rounded to one decimal, 1234 to 1.2公里, while the distance field keeps the metres.
  EXPECT_EQ(route.description, "步行1分钟, 1.2公里");
  EXPECT_EQ(route.points().size(), 3u);
  // The compass word and distance of each end are kept in its userInfo under "dir" and "distance",
  // the keys from which the walking rows are made.
  EXPECT_EQ(route.startPoint->userInfo()["dir"].asString(), "北");
  EXPECT_EQ(route.endPoint->userInfo()["distance"].asInt(), 5);
  const auto& step = static_cast<RouteWalkSegment&>(*route.segmentsTest[0]);
  EXPECT_EQ(step.tipsType(), 2);
  EXPECT_EQ(step.tipsStartNum(), 1);
  EXPECT_EQ(step.tipsdCoorNum(), 2);
  EXPECT_FALSE(route.isOldVersionForWalk());
}

// Each text is valid JSON with lists too short, values of the wrong type or indexes out of range.
// Loading must still return a route, even for an array in place of the dictionary.
TEST(JsonRouteLoading, MalformedContentsLoadWhatTheyCan) {
  const char* contents[] = {
      R"({"info":{"type":15,"count":1},"detail":{"intervals":[[{"type":1,"name":"1路"}],[{"name":"2路"}]],"trans":[{}]}})",
      R"({"info":{"type":15,"count":1},"detail":{"intervals":"x","trans":7}})",
      R"({"info":{"type":44},"segmentList":[{"coorStart":"x"}],"coors":"1","segmentLayer":[{"segmentStart":-3,"segmentEnd":99}]})",
      R"({"info":{"type":75},"detail":{"route":[]}})",
      R"({"info":{"type":75},"detail":{"route":[{"segmentList":[1,2],"startInfo":{"dir":1}}]}})",
      R"({"info":"x"})",
      R"([])",
  };
  for (const char* text : contents) {
    auto parsed = platform::parseJSON(text);
    ASSERT_TRUE(parsed.ok()) << text;
    const auto route = JsonRoute::initWithContent(parsed.value());
    // Just an upper bound, so the test does not fix how much of a damaged answer is kept.
    EXPECT_TRUE(route->segmentsTest.size() <= 2) << text;
  }
  // Picks the car content by position, so entries added to the list belong after it.
  const auto car = JsonRoute::initWithContent(platform::parseJSON(contents[2]).value());
  EXPECT_EQ(car->frame(), GVRect{}) << "one number gives no points";
}

// An end the answer leaves unnamed takes the name of that end of the route search on show; an end
// the answer names keeps its own, and without a search on show an unnamed end stays unnamed.
TEST(JsonRouteLoading, UnnamedEndsTakeTheRouteSearchsNames) {
  // The start has no "query" and the destination has one, so a single load covers both the
  // borrowed name and the kept one.
  const platform::Value content = platform::parseJSON(
      R"({"info":{"type":75,"start":{"pointx":1,"pointy":2},"dest":{"query":"科大","pointx":3,"pointy":4}}})")
                                      .value();
  auto& manager = RouteSearchDataManager::defaultManager();
  auto parameter = std::make_shared<RouteSearchParameter>();
  parameter->setStartPoint(GVPointInfo::initWithName("合肥站", {0, 0}));
  parameter->setDestPoint(GVPointInfo::initWithName("大蜀山", {0, 0}));
  // The parameter must be in place before the content is loaded, since the names are taken during
  // loading.
  manager.setSearchParameter(parameter);
  const auto route = JsonRoute::initWithContent(content);
  EXPECT_EQ(route->startPoint->name(), "合肥站");
  EXPECT_EQ(route->endPoint->name(), "科大");

  // With no parameter at all, loading must still work and leave the name empty.
  manager.setSearchParameter(nullptr);
  EXPECT_EQ(JsonRoute::initWithContent(content)->startPoint->name(), "");
  // The manager outlives this test, so later tests get an empty parameter instead of null.
  manager.setSearchParameter(std::make_shared<RouteSearchParameter>());
}

// Takes one route through the archive, the text list and the dictionary form. Each copy must be
// equal to the original by isEqual.
TEST(JsonRouteRecord, StoredFileRoundTripAndEquality) {
  const auto result = parseFixture("car.json");
  ASSERT_TRUE(result);
  auto route = result->routes[0];
  NSDataArchive archive;
  route->save(archive);
  // The item is a 4-byte big-endian length, then the JSON text of {"content": …}.
  const auto& bytes = archive.data();
  ASSERT_GE(bytes.size(), 4u);
  // Puts the length together with the most significant byte first. It counts the JSON text alone,
  // so it is 4 less than the whole archive.
  const uint32_t length = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
  EXPECT_EQ(length, bytes.size() - 4);
  EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 12), "{\"conten");

  // Reading uses a second archive made from the written bytes, separate from the one used for
  // writing.
  NSDataArchive reading(archive.data());
  JsonRoute loaded;
  ASSERT_TRUE(loaded.load(reading));
  EXPECT_EQ(loaded.points(), route->points());
  EXPECT_TRUE(loaded.isEqual(*route));
  EXPECT_TRUE(result->routes[1]->isEqual(*route) == false);  // other segment texts
  // The length of 3 is right for the text, but "xyz" is no JSON, so load reports failure.
  NSDataArchive broken(platform::Data{0, 0, 0, 3, 'x', 'y', 'z'});
  EXPECT_FALSE(JsonRoute().load(broken));

  const std::string& name = route->storedFileName();
  // Compares addresses: the name is made once and kept, so repeated calls cannot give one route
  // two file names.
  EXPECT_EQ(&name, &route->storedFileName());
  EXPECT_TRUE(name.ends_with(".r"));
  // The only dot is the one of the ".r" ending.
  EXPECT_EQ(name.find('.'), name.size() - 2) << "milliseconds without decimals";

  std::vector<std::string> texts;
  route->saveRoute(texts);
  JsonRoute again;
  EXPECT_TRUE(again.loadRoute(texts, 0));
  // Index 1 is past the single saved text. The failed call stands before the comparison below,
  // which thereby also shows that it leaves the loaded route as it was.
  EXPECT_FALSE(again.loadRoute(texts, 1));
  EXPECT_TRUE(again.isEqual(*route));
  auto dictionary = platform::Value::dictionary({{"content", route->jsonString()}});
  EXPECT_TRUE(JsonRoute::initWithDictionary(dictionary)->isEqual(*route)) << "content given as text";
}

TEST(JsonRouteRecord, OldWalkRoutesAndSegmentEquality) {
  // Makes the smallest content that decides the question: a type 75 route with just a start point.
  auto walk = [](double x) {
    return JsonRoute::initWithContent(
        platform::Value::dictionary({{"info", platform::Value::dictionary({{"type", 75}, {"start",
            platform::Value::dictionary({{"pointx", x}, {"pointy", 31.8}})}})}}));
  };
  EXPECT_TRUE(walk(117.2)->isOldVersionForWalk());
  // The route type counts too: a type 44 route is not an old walk.
  EXPECT_FALSE(JsonRoute::initWithContent(platform::Value::dictionary(
                   {{"info", platform::Value::dictionary({{"type", 44}})}}))->isOldVersionForWalk());

  RouteBusSegment a, b, w1, w2;
  a.type = b.type = RouteBusSegment::kBus;
  a.name = b.name = "1路";
  a.on = b.on = "合肥站";
  a.off = b.off = "大蜀山";
  a.time = 5;
  b.time = 9;
  // Type, name and both stops agree here, and a different alighting stop alone breaks the equality
  // below.
  EXPECT_TRUE(a.isEqual(b)) << "times do not matter";
  b.off = "三孝口";
  EXPECT_FALSE(a.isEqual(b));
  EXPECT_TRUE(w1.isEqual(w2)) << "walks are all alike";
  RouteCarSegment car;
  // A segment of another class is unequal, whatever its fields hold.
  EXPECT_FALSE(a.isEqual(car));
  RouteWalkSegment s1, s2;
  EXPECT_TRUE(s1.isEqual(s1));
  // Both steps are freshly made with the same contents and still differ.
  EXPECT_FALSE(s1.isEqual(s2)) << "walk steps compare by identity";
}

TEST(RouteSegmentReaders, FromJson) {
  // Text and numbers give null, while an empty dictionary gives a segment whose length and tip are
  // 0. Callers therefore have to check for null.
  EXPECT_EQ(RouteWalkSegment::walkSegmentFromJson("text"), nullptr);
  EXPECT_EQ(RouteWalkSegment::walkSegmentFromJson(3), nullptr);
  const auto empty = RouteWalkSegment::walkSegmentFromJson(platform::Value::dictionary());
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->roadLength, 0);
  EXPECT_EQ(empty->tipsType(), 0);
  const auto x = RouteWalkSegment::walkSegmentFromJson(platform::parseJSON(R"({"walk_tips":[{"type":"x"},{"type":"o"}]})").value());
  EXPECT_EQ(x->tipsType(), 0) << "only the first tip counts";
  const auto station = RouteBusStation::busStationFromJson(platform::parseJSON(R"({"name":"a","pointy":100})").value());
  ASSERT_TRUE(station);
  // A missing "pointx" is read as 0 and then converted, so the expected value is the converted 0
  // and not 0 itself.
  EXPECT_EQ(station->mapPoint.x, CoordinateTransformer::serverToClientX(0));
  EXPECT_EQ(RouteBusStation::busStationFromJson(platform::Value::array()), nullptr);

  // The negative x shows that the sign survives being written and read back.
  RouteKeyPlace place{"三孝口", -5, 7};
  NSDataArchive archive;
  place.save(archive);
  NSDataArchive reading(archive.data());
  RouteKeyPlace back;
  back.load(reading);
  EXPECT_EQ(back.name, "三孝口");
  EXPECT_EQ(back.x, -5);
  EXPECT_EQ(back.y, 7);
}

// Lengths and times from the answer stand at the int32 limit after reading; the totals stay there
// instead of wrapping to negative figures.
TEST(JsonRouteLoading, TotalsPastTheInt32LimitSaturate) {
  // Each 99999999999 in the texts is far above this limit of 2147483647, so a single value reaches
  // it before anything is added.
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  const char* walk =
      R"({"walk":{"distance":99999999999,"time":99999999999,"segment":"1,2;3,4","tips":[{"type":"o","coor_start":99999999999}]},"internal":0})";
  const char* line = R"({"type":1,"name":"1","distance":99999999999,"time":99999999999,"segment":"1,2;3,4"})";
  const std::string bus = std::string(R"({"info":{"type":15,"count":1},"detail":{"intervals":[[)") + line + "],[" +
                          line + R"(]],"trans":[)" + walk + "," + walk + "," + walk + "]}}";
  const auto busRoute = JsonRoute::initWithContent(platform::parseJSON(bus).value());
  // Two lines with a walk before, between and after them make five segments, which puts the middle
  // walk at index 2.
  ASSERT_EQ(busRoute->segmentsTest.size(), 5u);
  EXPECT_EQ(busRoute->distance, kMax);
  EXPECT_EQ(busRoute->walkDistance, kMax);
  EXPECT_EQ(busRoute->time, kMax);
  EXPECT_EQ(static_cast<RouteBusSegment&>(*busRoute->segmentsTest[2]).tipsStartNum, kMax);

  const char* car =
      R"({"info":{"type":44},"traffictime":5,"coors":"1,2,3,4","segmentList":[{"roadLength":99999999999},{"roadLength":99999999999}]})";
  const auto carRoute = JsonRoute::initWithContent(platform::parseJSON(car).value());
  ASSERT_EQ(carRoute->segmentsTest.size(), 2u);
  // Two lengths at the limit would wrap to -2 in 32 bits.
  EXPECT_EQ(carRoute->distance, kMax);

  // The lower limit holds in the same way, and sums within the range are ordinary.
  EXPECT_EQ(routeSum(std::numeric_limits<int32_t>::min(), -1), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(routeSum(40, 2), 42);
}

}  // namespace
