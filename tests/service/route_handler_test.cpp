/*
 * Sends the app's own route requests to the service over a local HTTP connection, parses the
 * replies with the app's parser and compares the geometry with the sample road network. Roads and
 * transit lines are broken into steps between neighbouring points, and a route passes when each of
 * its steps is found in the allowed set. The fixture keeps one server running for its whole suite.
 * The remaining tests skip HTTP: they call the service, the planner or the network loader directly
 * for refused requests, turn and one-way rules, and malformed files.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "core/coordinate_transformer.hpp"
#include "core/nsdata_gzip.hpp"
#include "route/route_search_data_manager.hpp"
#include "route/route_search_parser.hpp"
#include "service/http_service.hpp"
#include "service/route_handler.hpp"
#include "service/route_planner.hpp"
#include "tests/service/service_test_support.hpp"

namespace {

std::string ownerPath() { return sampleDataRoot() + "data/v2/roadnet.json"; }

const RoadNetwork& routeSampleRoads() {
  static std::unique_ptr<RoadNetwork> roads = [] {
    std::string error;
    auto loaded = RoadNetwork::load(ownerPath(), error);
    if (!loaded) ADD_FAILURE() << error;
    return loaded;
  }();
  return *roads;
}

// Steps are matched by exact integer equality, so road points have to be brought into the same
// client units as the parsed route points, rounding included; a difference of one unit would count
// as off the map.
RoutePoint engineOf(ServerPoint p) {
  return {CoordinateTransformer::serverToClientX(p.x), CoordinateTransformer::serverToClientY(p.y)};
}

// Every step between neighbouring points of the city's roads (or of its lines), in engine units,
// as an ordered pair (with the reverse too where travel may go both ways).
using Step = std::pair<std::pair<int32_t, int32_t>, std::pair<int32_t, int32_t>>;
Step stepOf(RoutePoint a, RoutePoint b) { return {{a.x, a.y}, {b.x, b.y}}; }

// Cars lose the links of speed class 5 and walkers those of class 0. The reverse of a step is left
// out only for cars on a one-way link, so driving against it shows up as a step off the map.
std::set<Step> roadSteps(bool forCars) {
  std::set<Step> steps;
  for (const RoadLink& link : routeSampleRoads().links()) {
    if (forCars ? link.speedClass == 5 : link.speedClass == 0) continue;
    // Written as i + 1 < size because size() - 1 would wrap round to a huge number for an empty
    // list.
    for (size_t i = 0; i + 1 < link.points.size(); ++i) {
      const RoutePoint a = engineOf(link.points[i]), b = engineOf(link.points[i + 1]);
      steps.insert(stepOf(a, b));
      if (!forCars || !link.oneway) steps.insert(stepOf(b, a));
    }
  }
  return steps;
}

// Both directions go in, since a ride may follow a line either way.
std::set<Step> lineSteps() {
  std::set<Step> steps;
  for (const TransitLine& line : routeSampleRoads().lines()) {
    for (size_t i = 0; i + 1 < line.points.size(); ++i) {
      const RoutePoint a = engineOf(line.points[i]), b = engineOf(line.points[i + 1]);
      steps.insert(stepOf(a, b));
      steps.insert(stepOf(b, a));
    }
  }
  return steps;
}

// Counts the steps in the half-open range [from, to) that are not allowed. With from 0 and to 3 it
// looks at 0→1 and 1→2, but not at 2→3, so the join to a following segment is not judged. The
// second bound keeps the index inside the list if to is too large.
size_t stepsOffTheMap(const std::vector<RoutePoint>& points, size_t from, size_t to, const std::set<Step>& allowed) {
  size_t off = 0;
  for (size_t i = from; i + 1 < to && i + 1 < points.size(); ++i) off += allowed.count(stepOf(points[i], points[i + 1])) == 0;
  return off;
}

// The app's own request, sent to the service on 127.0.0.1 and parsed by the app's parser.
class RouteSearchOverHttp : public ::testing::Test {
 protected:
  // Port 0 lets the system choose a free port. bind comes before the thread starts, so port_ is
  // already set when the first test connects.
  static void SetUpTestSuite() {
    http_ = std::make_unique<HttpService>(sampleService(), [](std::string_view) {});
    port_ = http_->bind(0);
    thread_ = std::thread([] { http_->serve(); });
  }
  // The order matters: stop makes serve return, join waits for that, and only then is the server
  // destroyed. Destroying it earlier would pull it away from the running thread, and a thread left
  // unjoined would end the process.
  static void TearDownTestSuite() {
    http_->stop();
    thread_.join();
    http_.reset();
  }

  // Both points carry a name and a zero position, so the service has to find the places by name.
  // The build argument is a pointer to the manager method that writes the car, walk or bus query.
  std::shared_ptr<RouteResult> search(const std::string& from, const std::string& to,
                                      std::string (RouteSearchDataManager::*build)()) {
    return search(GVPointInfo::initWithName(from, {0, 0}), GVPointInfo::initWithName(to, {0, 0}), build);
  }
  // Between two points of the map (a long press), by their positions.
  std::shared_ptr<RouteResult> search(ServerPoint from, ServerPoint to, std::string (RouteSearchDataManager::*build)()) {
    auto at = [](ServerPoint p) {
      return _ZGMapPoint{CoordinateTransformer::serverToClientX(p.x), CoordinateTransformer::serverToClientY(p.y)};
    };
    return search(GVPointInfo::initWithName("起点", at(from)), GVPointInfo::initWithName("终点", at(to)), build);
  }
  std::shared_ptr<RouteResult> search(std::shared_ptr<GVPointInfo> from, std::shared_ptr<GVPointInfo> to,
                                      std::string (RouteSearchDataManager::*build)()) {
    // The manager is a shared instance and the build methods take no arguments, so the parameter
    // must be set before the URL is built. Each search replaces the one left by the previous
    // search.
    auto& manager = RouteSearchDataManager::defaultManager();
    auto parameter = std::make_shared<RouteSearchParameter>();
    parameter->setStartPoint(std::move(from));
    parameter->setDestPoint(std::move(to));
    manager.setSearchParameter(parameter);
    const std::string url = (manager.*build)();
    httplib::Client client("127.0.0.1", port_);
    // Only the part from "?" on is kept, so the app's query goes unchanged to the local server
    // instead of the host in the URL.
    const auto reply = client.Get(("/" + url.substr(url.find('?'))).c_str());
    if (!reply || reply->status != 200) {
      ADD_FAILURE() << url << " status " << (reply ? reply->status : -1);
      return nullptr;
    }
    // The reply body is compressed, and the parser takes the inflated text. The span only views
    // the reply's bytes, so reply must outlive the call.
    const auto text = inflateValue(std::span(reinterpret_cast<const uint8_t*>(reply->body.data()), reply->body.size()));
    if (!text) {
      ADD_FAILURE() << "the answer does not inflate";
      return nullptr;
    }
    return RouteSearchParser().parseRoute(std::string(text->begin(), text->end()));
  }

  // Static because gtest makes a new fixture object for each test, while the server has to last
  // from SetUpTestSuite to TearDownTestSuite.
  static inline std::unique_ptr<HttpService> http_;
  static inline std::thread thread_;
  static inline int port_ = -1;
};

TEST_F(RouteSearchOverHttp, CarRoutesFollowTheRoadsTheirWay) {
  ASSERT_GT(port_, 0);
  const auto result = search("合肥站", "大蜀山国家森林公园", &RouteSearchDataManager::buildRouteSearchQuery);
  ASSERT_TRUE(result);
  ASSERT_TRUE(result->hasRoutes());
  EXPECT_LE(result->routes.size(), 3u);
  EXPECT_TRUE(result->isTypeCar());
  ASSERT_TRUE(result->taxiFees);
  const auto allowed = roadSteps(true);
  for (const auto& route : result->routes) {
    ASSERT_GE(route->points().size(), 2u);
    EXPECT_EQ(stepsOffTheMap(route->points(), 0, route->points().size(), allowed), 0u)
        << "every step is a step of a road, in a direction cars may take";
    EXPECT_EQ(route->startPoint->name(), "合肥站");
    EXPECT_GT(route->distance, 5000);
    EXPECT_GT(route->time, 0);
    int32_t summed = 0;
    for (const auto& segment : route->segmentsTest) {
      const auto& car = static_cast<const RouteCarSegment&>(*segment);
      // The segment lengths must add up to the route's distance exactly, so lengths rounded one by
      // one must not drift from the total.
      summed += car.roadLength;
      EXPECT_FALSE(car.textInfo.empty());
      EXPECT_LT(size_t(car.coorStart), route->points().size());
    }
    EXPECT_EQ(summed, route->distance);
  }
  if (result->routes.size() > 1) {
    EXPECT_FALSE(result->routes[0]->isEqual(*result->routes[1]));
  }
}

TEST_F(RouteSearchOverHttp, WalkRoutesFollowTheStreets) {
  const auto result = search("逍遥津公园", "包河公园", &RouteSearchDataManager::buildWalkSearchQuery);
  ASSERT_TRUE(result);
  ASSERT_EQ(result->routes.size(), 1u);
  const auto& route = *result->routes[0];
  EXPECT_TRUE(route.isTypeWalk());
  EXPECT_EQ(stepsOffTheMap(route.points(), 0, route.points().size(), roadSteps(false)), 0u);
  EXPECT_FALSE(route.segmentsTest.empty());
  EXPECT_TRUE(route.description.starts_with("步行"));
}

TEST_F(RouteSearchOverHttp, BusPlansRideTheLinesAndWalkTheStreets) {
  const auto result = search("合肥站", "天鹅湖公园", &RouteSearchDataManager::buildBusSearchQuery);
  ASSERT_TRUE(result);
  ASSERT_TRUE(result->hasRoutes());
  // This trip is long enough for a bus plan to come first; in the short trips below, row 0 is the
  // walk.
  EXPECT_TRUE(result->isTypeBusByRow(0));
  const auto lines = lineSteps();
  const auto streets = roadSteps(false);
  for (const auto& route : result->routes) {
    const auto& segments = route->segmentsTest;
    bool rides = false;
    for (size_t i = 0; i < segments.size(); ++i) {
      const auto& segment = static_cast<const RouteBusSegment&>(*segments[i]);
      // A segment owns the points from its coorStart up to the next segment's, and the last one
      // runs to the end. Starts of 0, 4 and 9 in a route of 12 points give [0,4), [4,9) and
      // [9,12).
      const size_t end = i + 1 < segments.size() ? size_t(segments[i + 1]->coorStart) : route->points().size();
      if (segment.type == RouteBusSegment::kWalk) {
        EXPECT_EQ(stepsOffTheMap(route->points(), size_t(segment.coorStart), end, streets), 0u);
      } else {
        rides = true;
        EXPECT_FALSE(segment.on.empty());
        EXPECT_FALSE(segment.off.empty());
        EXPECT_EQ(stepsOffTheMap(route->points(), size_t(segment.coorStart), end, lines), 0u) << segment.name;
      }
    }
    // Without this, a plan made of walking segments alone would pass the loop above.
    EXPECT_TRUE(rides);
  }
}

// (Between 逍遥津公园 and 四牌楼 every plan walks farther than the 1.7 km walk: only the walk is
// offered there.)
TEST_F(RouteSearchOverHttp, AShortBusTripOffersTheWalkFirst) {
  const auto result = search("潜山建设银行", "蜀山公寓", &RouteSearchDataManager::buildBusSearchQuery);
  ASSERT_TRUE(result);
  ASSERT_GE(result->routes.size(), 2u);
  EXPECT_TRUE(result->isTypeWalkByRow(0));
  EXPECT_TRUE(result->isTypeBus()) << "row 1 tells the kind";
  EXPECT_EQ(stepsOffTheMap(result->routes[0]->points(), 0, result->routes[0]->points().size(), roadSteps(false)), 0u);
}

// Points 100 to 160 m apart, some of them both nearest one junction: walking has a route along
// the streets, and the bus answer opens with that walk (the app's "route is short" row) and offers
// no plan that walks farther than it.
TEST_F(RouteSearchOverHttp, ShortTripsWalkAndNoBusPlanWalksFarther) {
  const struct {
    ServerPoint from, to;
  } trips[] = {
      {{13048458, 3749183}, {13048321, 3749221}},  // one junction nearest both
      {{13059434, 3746371}, {13059366, 3746476}},  // one junction nearest both
      {{13057509, 3751051}, {13057635, 3750941}},  // one junction nearest both
      {{13050147, 3746861}, {13050304, 3746816}},
      {{13057411, 3745444}, {13057302, 3745584}},
  };
  const auto streets = roadSteps(false);
  for (const auto& trip : trips) {
    SCOPED_TRACE(testing::Message() << trip.from.x << "," << trip.from.y << " → " << trip.to.x << "," << trip.to.y);
    // Guards the table itself: a pair edited to lie farther apart would no longer test a short
    // trip.
    ASSERT_LT(groundMetres(trip.from, trip.to), 160);
    const auto walk = search(trip.from, trip.to, &RouteSearchDataManager::buildWalkSearchQuery);
    ASSERT_TRUE(walk);
    ASSERT_EQ(walk->routes.size(), 1u) << "a walking route";
    const auto& walked = *walk->routes[0];
    EXPECT_TRUE(walked.isTypeWalk());
    EXPECT_FALSE(walked.segmentsTest.empty());
    EXPECT_GE(walked.points().size(), 2u);
    EXPECT_EQ(stepsOffTheMap(walked.points(), 0, walked.points().size(), streets), 0u);

    const auto bus = search(trip.from, trip.to, &RouteSearchDataManager::buildBusSearchQuery);
    ASSERT_TRUE(bus);
    ASSERT_TRUE(bus->hasRoutes());
    EXPECT_TRUE(bus->isTypeWalkByRow(0)) << "the walk first: the route is short";
    // The walk in the bus answer must be as long as the one from the walk query, since the plans
    // below are measured against it.
    EXPECT_EQ(bus->routes[0]->distance, walked.distance);
    // Starts at 1 because row 0 is the walk. A plan may walk exactly as far as the direct walk,
    // but no farther.
    for (size_t i = 1; i < bus->routes.size(); ++i) {
      EXPECT_TRUE(bus->isTypeBusByRow(i));
      EXPECT_LE(bus->routes[i]->walkDistance, walked.distance) << "plan " << i;
    }
  }
}

TEST(RouteSearchService, RequestsThatCannotBeAnswered) {
  MapService& service = sampleService();
  struct Case {
    const char* target;
    int status;
  };
  // The digit before the first "$$" selects the form of the point: 1 comes with a position, 2 with
  // only a name, and 3 is not known. The last case fails on 99999999999, which does not fit in 32
  // bits.
  const Case cases[] = {
      {"/?qt=carnav&dest=2$$$$$$%E5%90%88%E8%82%A5%E7%AB%99", 400},                   // no start
      {"/?qt=carnav&start=1$$$$12,x$$a&dest=2$$$$$$%E5%90%88%E8%82%A5%E7%AB%99", 400},  // bad position
      {"/?qt=walk&start=3$$a&dest=2$$$$$$b", 400},                                    // unknown form
      {"/?qt=bus&start=1$$$$1,2$$a&dest=1$$u$$99999999999,2$$b", 400},                // out of range
  };
  for (const Case& c : cases) EXPECT_EQ(service.answer(c.target, 0).status, c.status) << c.target;
  // A name the city does not know: the app's "no route" answer (the parser gives nothing).
  const auto unknown = service.answer("/?qt=carnav&start=2$$$$$$nowhere&dest=2$$$$$$%E5%90%88%E8%82%A5%E7%AB%99", 0);
  // An unknown name is not a bad request: the status stays 200 and the body still inflates, and
  // only the parser's null result tells the app that there is no route.
  ASSERT_EQ(unknown.status, 200);
  const auto text = inflateValue(unknown.body);
  ASSERT_TRUE(text);
  EXPECT_EQ(RouteSearchParser().parseRoute(std::string(text->begin(), text->end())), nullptr);
}

TEST(RoutePlanner, ForbiddenTurnsAndOneWayStreetsHold) {
  const RoadNetwork& roads = routeSampleRoads();
  size_t restrictionsChecked = 0;
  for (size_t from = 0; from < roads.links().size(); ++from) {
    for (size_t to = 0; to < roads.links().size(); ++to) {
      // Tries each ordered pair of links, since a restriction applies to one direction of the
      // turn: from → to may be forbidden while to → from is not.
      if (!roads.isRestricted(int(from), int(to))) continue;
      const RoadLink& in = roads.links()[from];
      const RoadLink& out = roads.links()[to];
      // From the start of the link in to the end of the link out: the direct turn is forbidden.
      const auto route = planRoute(roads, in.from, out.to, TravelMode::Car, {});
      // A way round the forbidden turn has to exist in the sample city, so a missing route fails
      // here instead of passing the loop below unchecked.
      ASSERT_TRUE(route);
      for (size_t i = 0; i + 1 < route->steps.size(); ++i) {
        EXPECT_FALSE(route->steps[i].link == int(from) && route->steps[i + 1].link == int(to));
      }
      ++restrictionsChecked;
    }
  }
  // Fails if the sample data has no restrictions, in which case the loops would have checked
  // nothing.
  EXPECT_GT(restrictionsChecked, 0u);
  size_t oneWayChecked = 0;
  for (size_t l = 0; l < roads.links().size(); ++l) {
    const RoadLink& link = roads.links()[l];
    if (!link.oneway) continue;
    // No route back is acceptable for a car, as the one-way link may be the only connection. If
    // there is one, it may use this link forwards but not backwards.
    const auto back = planRoute(roads, link.to, link.from, TravelMode::Car, {});
    if (back) {
      for (const PlannedStep& step : back->steps) EXPECT_FALSE(step.link == int(l) && !step.forward);
    }
    const auto walk = planRoute(roads, link.to, link.from, TravelMode::Walk, {});
    ASSERT_TRUE(walk);
    // The link itself, walked in reverse, joins the two nodes in one step; a longer answer would
    // mean the walker was sent round it.
    EXPECT_EQ(walk->steps.size(), 1u) << "walkers go against one-way streets";
    ++oneWayChecked;
  }
  EXPECT_GT(oneWayChecked, 0u);
}

TEST(RoadNetworkFile, MalformedFilesAreRefused) {
  // After the empty text and the wrong root type, the entries each break one rule: no links, a
  // single point, a negative node, speed class 9, a restriction naming link 5 when only link 0
  // exists, and a line without points.
  const char* files[] = {"", "[]", R"({"links":[]})", R"({"links":[{"from":0,"to":1,"speedClass":2,"points":[[1,2]]}]})",
                         R"({"links":[{"from":-1,"to":1,"speedClass":2,"points":[[1,2],[3,4]]}]})",
                         R"({"links":[{"from":0,"to":1,"speedClass":9,"points":[[1,2],[3,4]]}]})",
                         R"({"links":[{"from":0,"to":1,"speedClass":2,"points":[[1,2],[3,4]]}],"restrictions":[{"fromLink":0,"toLink":5}]})",
                         R"({"links":[{"from":0,"to":1,"speedClass":2,"points":[[1,2],[3,4]]}],"lines":[{"name":"x","points":[]}]})"};
  const std::string path = std::string(VURN_TEST_SANDBOX) + "/roadnet.json";
  std::filesystem::create_directories(VURN_TEST_SANDBOX);
  // The same path is overwritten for each text. The temporary stream closes at the end of its
  // statement, so the content is on disk before load opens the file.
  for (const char* text : files) {
    { std::ofstream(path) << text; }
    std::string error;
    EXPECT_EQ(RoadNetwork::load(path, error), nullptr) << text;
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
