// Bus plans of the route service: up to two changes, changes inside one station, the metro's
// exits, and the fares of the sample city's table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/nsdata_gzip.hpp"
#include "platform/foundation/json.hpp"
#include "route/route_search_data_manager.hpp"
#include "route/route_search_parser.hpp"
#include "service/transit_fares.hpp"
#include "service/transit_planner.hpp"
#include "tests/service/service_test_support.hpp"

namespace {

// Prices are checked from the fare table alone, then plans from a small network written by the
// test, then whole answers of the sample service. The first two tests bring their own data; the
// later ones depend on the sample city's lines and table. For those, busAnswer puts a search into
// the shared RouteSearchDataManager, takes the query it builds to sampleService() and reads the
// inflated JSON back. The last test passes such an answer on to RouteSearchParser, which ties what
// the service writes to what the client reads.
TEST(TransitFares, TheTableReadsAndPricesRides) {
  std::string error;
  const auto fares = TransitFares::fromJSON(
      R"({"bus":{"fare":1},"metro":{"bands":[{"upToKilometres":6,"fare":2},{"upToKilometres":16,"fare":3}],"beyond":5}})", error);
  ASSERT_TRUE(fares) << error;
  TransitLine bus, metro;
  bus.type = 1;
  metro.type = 2;
  struct Ride {
    const TransitLine* line;
    double metres;
    double fare;
  };
  // Bands are given in kilometres and rides in metres, and a band includes its upper limit: 6000 m
  // still costs 2, 6001 m falls into the next band at 3, 16000 m is the last metre of that band,
  // and 40000 m lies past both and costs the "beyond" fare of 5. A bus ride costs 1 even over
  // 25000 m.
  for (const Ride& ride : {Ride{&bus, 25000, 1}, Ride{&metro, 500, 2}, Ride{&metro, 6000, 2}, Ride{&metro, 6001, 3},
                           Ride{&metro, 16000, 3}, Ride{&metro, 40000, 5}}) {
    EXPECT_EQ(fares->fareOf(*ride.line, ride.metres), ride.fare) << ride.metres;
  }
  // Refused in turn: nothing to parse, an array in place of an object, no metro part, a negative
  // fare, a band limit that repeats 6 instead of rising, and a fare written as a string.
  for (const char* bad : {"", "[]", R"({"bus":{"fare":1}})", R"({"bus":{"fare":-1},"metro":{"bands":[],"beyond":5}})",
                          R"({"bus":{"fare":1},"metro":{"bands":[{"upToKilometres":6,"fare":2},{"upToKilometres":6,"fare":3}],"beyond":5}})",
                          R"({"bus":{"fare":"1"},"metro":{"bands":[],"beyond":5}})"}) {
    // Emptied each round, because a message left from the previous text would satisfy the check
    // that this one was explained.
    error.clear();
    EXPECT_FALSE(TransitFares::fromJSON(bad, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

// Three lines in a Z: A along the south, B up the east side, C along the north. From A's west end
// to C's east end only two changes ride all the way.
//
//        C: c0 ------ c1 ------ c2  (goal east of c2)
//           b2
//           |  B
//           b0
//   a0 ------ a1 ------ a2
//   start
TEST(TransitPlanner, TwoChangesWhenNoFewerReach) {
  const std::filesystem::path folder = std::filesystem::path(VURN_TEST_SANDBOX) / "transit-z";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  {
    // The stops to change at are 20 units apart (a2 at x 10000, b0 at 10020, and the same between
    // b2 and c0), while A and C lie 10000 apart. B is the only metro line (type 2), so a search
    // without the metro loses the link between them. The temporary stream closes at the end of the
    // statement, so load() finds a complete file.
    std::ofstream(folder / "roadnet.json") << R"({
      "links":[{"from":0,"to":1,"speedClass":4,"points":[[0,0],[40000,0]]}],
      "lines":[
        {"name":"A","type":1,"points":[[0,0],[10000,0]],"stops":[{"name":"a0","point":[0,0]},{"name":"a1","point":[5000,0]},{"name":"a2","point":[10000,0]}]},
        {"name":"B","type":2,"points":[[10020,0],[10020,10000]],"stops":[{"name":"b0","point":[10020,0]},{"name":"b2","point":[10020,10000]}]},
        {"name":"C","type":1,"points":[[10000,10000],[20000,10000]],"stops":[{"name":"c0","point":[10000,10000]},{"name":"c1","point":[15000,10000]},{"name":"c2","point":[20000,10000]}]}]})";
  }
  std::string error;
  const auto network = RoadNetwork::load((folder / "roadnet.json").string(), error);
  ASSERT_TRUE(network) << error;
  const auto plans = planTransit(*network, {0, 0}, {20100, 10000}, false, 3);
  ASSERT_FALSE(plans.empty());
  std::vector<std::string> lines;
  // Only the first plan has its lines fixed; the loop further down states what holds for each plan
  // returned.
  for (const TransitLeg& leg : plans.front().legs) lines.push_back(leg.line->name);
  EXPECT_EQ(lines, (std::vector<std::string>{"A", "B", "C"}));
  for (const TransitPlan& plan : plans) {
    EXPECT_LE(plan.legs.size(), 3u);
    // Written as i + 1 < size because size() - 1 would wrap around to a huge number for a plan
    // without legs.
    for (size_t i = 0; i + 1 < plan.legs.size(); ++i) {
      EXPECT_NE(plan.legs[i].line, plan.legs[i + 1].line) << "a change goes to another line";
    }
  }
  const auto noMetro = planTransit(*network, {0, 0}, {20100, 10000}, true, 3);
  for (const TransitPlan& plan : noMetro) {
    for (const TransitLeg& leg : plan.legs) EXPECT_NE(leg.line->name, "B");
  }
  // A broken fare table beside the network is refused with the file named.
  { std::ofstream(folder / RoadNetwork::kTransitFaresFile) << R"({"bus":{}})"; }
  // The first load succeeded with no fare file in the folder, so the table may be absent; once it
  // is there, it has to be valid or the whole network is refused.
  EXPECT_FALSE(RoadNetwork::load((folder / "roadnet.json").string(), error));
  EXPECT_NE(error.find(RoadNetwork::kTransitFaresFile), std::string::npos) << error;
}

// Both points are {0, 0}, so only the names tell one search from another. The parameter stays in
// the shared manager after the call. A body that cannot be inflated or parsed gives an empty
// Value, leaving it to the caller's checks to fail.
platform::Value busAnswer(const std::string& from, const std::string& to) {
  auto& manager = RouteSearchDataManager::defaultManager();
  auto parameter = std::make_shared<RouteSearchParameter>();
  parameter->setStartPoint(GVPointInfo::initWithName(from, {0, 0}));
  parameter->setDestPoint(GVPointInfo::initWithName(to, {0, 0}));
  manager.setSearchParameter(parameter);
  const std::string url = manager.buildBusSearchQuery();
  // The service is called directly, without a connection: the host and path are cut off and the
  // query is put behind a bare "/". A URL without '?' would make substr throw.
  const auto reply = sampleService().answer("/" + url.substr(url.find('?')), 0);
  // EXPECT rather than ASSERT, since gtest's fatal checks need a function that returns void.
  EXPECT_EQ(reply.status, 200) << url;
  const auto text = inflateValue(reply.body);
  if (!text) return {};
  auto parsed = platform::parseJSON(std::string(text->begin(), text->end()));
  return parsed.ok() ? parsed.value() : platform::Value();
}

TEST(TransitAnswers, ChangesExitsAndFaresOfTheSampleCity) {
  const TransitFares& fares = sampleService().roads()->fares();
  // Pinned first, so that the bus prices compared with busFare() below are known to be 1.
  ASSERT_EQ(fares.busFare(), 1) << "the sample city's table";
  bool sawStationChange = false, sawExit = false;
  for (const auto& [from, to] : {std::pair{"宿州路站", "合肥站"}, std::pair{"合肥站", "天鹅湖公园"}, std::pair{"繁华大道站", "北一环路站"},
                                 std::pair{"科学大道站", "太湖路站"}}) {
    const platform::Value answer = busAnswer(from, to);
    ASSERT_TRUE(answer["detail"].isArray()) << from << " → " << to;
    for (const platform::Value& plan : answer["detail"].asArray()) {
      const auto& intervals = plan["intervals"].asArray();
      const auto& trans = plan["trans"].asArray();
      // The walks surround the rides, one before each and one after the last: three rides have
      // four walks. This is what makes trans[i] the way to ride i.
      ASSERT_EQ(trans.size(), intervals.size() + 1);
      ASSERT_LE(intervals.size(), 3u);
      double total = 0;
      for (size_t i = 0; i < intervals.size(); ++i) {
        // A plain 0 could also convert to a null pointer and so compete with access by key;
        // size_t(0) settles on access by position.
        const platform::Value& line = intervals[i][size_t(0)];
        // The fallback of -1 fails both fare checks below, where a fallback of zero would only
        // make the total too small.
        const double price = line["price"].asDouble(-1);
        total += price;
        if (line["type"].asInt() == 1) {
          EXPECT_EQ(price, fares.busFare()) << line["name"].asString();
        } else {
          EXPECT_GE(price, 2) << line["name"].asString();
        }
        const platform::Value& before = trans[i];
        const bool inStation = before["internal"].asInt() == 1;
        // Gathered over all the trips, since a single plan need not contain a change inside a
        // station.
        sawStationChange = sawStationChange || inStation;
        if (inStation) {
          EXPECT_GT(i, 0u) << "only a change is made inside a station";
          EXPECT_GE(before["walk"]["distance"].asInt(), 1) << "the way through the station is shown";
        }
        // A metro ride reached from the street names the exit to go in by; one reached from inside
        // the station is left out of this check.
        if (line["type"].asInt() == 2 && !inStation) {
          const std::string exit = before["geton"]["exit"]["name"].asString();
          EXPECT_TRUE(exit == "A出口" || exit == "B出口" || exit == "C出口" || exit == "D出口") << exit;
          sawExit = true;
        }
      }
      // The plan costs the plain sum of its rides, so a change brings no discount.
      EXPECT_DOUBLE_EQ(plan["price"].asDouble(), total);
    }
  }
  EXPECT_TRUE(sawStationChange) << "1路's 铜陵路站 and the metro's 长江中路站 stand at one place";
  EXPECT_TRUE(sawExit);
}

TEST(TransitAnswers, AChangeInsideAStationReadsAsATransferSentence) {
  const platform::Value answer = busAnswer("宿州路站", "合肥站");
  ASSERT_TRUE(platform::writeJSON(answer).ok());
  const auto result = RouteSearchParser().parseRoute(platform::writeJSON(answer).value());
  ASSERT_TRUE(result && result->hasRoutes());
  bool transfer = false;
  for (const auto& route : result->routes) {
    for (size_t i = 0; i + 1 < route->segmentsTest.size(); ++i) {
      const auto* walk = dynamic_cast<const RouteBusSegment*>(route->segmentsTest[i].get());
      // A change inside a station reaches the client as a walk segment with isTransfer set to 1;
      // other segments are passed over. The loop stops one short of the end, so there is a
      // following segment, and it has to be a ride.
      if (!walk || walk->type != RouteBusSegment::kWalk || walk->isTransfer != 1) continue;
      const auto* next = dynamic_cast<const RouteBusSegment*>(route->segmentsTest[i + 1].get());
      ASSERT_TRUE(next);
      EXPECT_NE(next->type, RouteBusSegment::kWalk);
      transfer = true;
    }
  }
  EXPECT_TRUE(transfer);
}

}  // namespace
