#include <gtest/gtest.h>

#include <set>

#include "core/nsdata_gzip.hpp"
#include "map/render/traffic_store.hpp"
#include "platform/foundation/percent_escape.hpp"
#include "platform/foundation/text_encoding.hpp"
#include "service/traffic_reply.hpp"
#include "tests/service/service_test_support.hpp"

namespace {

std::string gbk(std::string_view utf8) {
  const auto bytes = platform::encodeText(utf8, platform::TextEncoding::GB18030);
  return std::string(bytes->begin(), bytes->end());
}

std::string trafficTarget(std::string_view city, std::string_view tail) {
  return "/?qt=rtt&s=2&fm=1&c=" + platform::escapeURLArgument(city) + std::string(tail) + "&sv=1.0&net=wifi";
}

// The app's renderer side: the sample's traffic city table, then the replies in order.
struct AppTraffic {
  CTrafficStore store;
  AppTraffic() { EXPECT_TRUE(store.LoadCityTable(sampleDataRoot() + "data/v2/rttcfg.dat")); }
  std::vector<uint8_t> apply(const ServiceAnswer& answer, std::string_view city, bool full) {
    EXPECT_EQ(answer.status, 200) << answer.error;
    const auto inflated = inflateValue(answer.body);
    EXPECT_TRUE(inflated);
    if (!inflated) return {};
    EXPECT_GT(inflated->size(), 10u);  // what the app takes as a valid reply
    EXPECT_EQ(store.SetTrafficData(*inflated, 1, gbk(city), full ? 1 : 0), 0);
    return *inflated;
  }
  std::string stampOf(const std::vector<uint8_t>& reply) { return std::string(reply.begin() + 2, reply.begin() + 8); }
};

}  // namespace

TEST(TrafficHandler, FullReplyColoursEveryRoadOfTheCity) {
  const TrafficModel* model = sampleService().traffic().modelFor("合肥市");
  ASSERT_NE(model, nullptr);
  ASSERT_GT(model->roads().size(), 10u);
  AppTraffic app;
  // The map asks by the region at its centre: the city, or one of its districts.
  for (const char* city : {"合肥市", "庐阳区", "包河区"}) {
    app.apply(sampleService().answer(trafficTarget(city, "&tp=0"), kMorningRush), city, true);
    std::set<uint8_t> states;
    for (const TrafficRoadSite& road : model->roads()) {
      EXPECT_EQ(app.store.State(road.roadId), model->stateOf(road, TrafficModel::stepAt(kMorningRush))) << road.roadId;
      states.insert(app.store.State(road.roadId));
    }
    EXPECT_GE(states.size(), 2u) << "a rush hour shows more than one colour";
  }
}

TEST(TrafficHandler, PartialRepliesBringTheMapToTheFullState) {
  const TrafficModel* model = sampleService().traffic().modelFor("合肥市");
  ASSERT_NE(model, nullptr);
  AppTraffic app;
  std::string stamp = app.stampOf(app.apply(sampleService().answer(trafficTarget("合肥市", "&tp=0"), kMorningRush),
                                            "合肥市", true));
  size_t changedSomewhere = 0;
  // The app fetches every 180 s; ten partial replies follow a full one.
  for (int fetch = 1; fetch <= 10; ++fetch) {
    const int64_t now = kMorningRush + fetch * 180;
    const ServiceAnswer partial = sampleService().answer(trafficTarget("合肥市", "&tp=1&prev=" + stamp), now);
    const auto reply = app.apply(partial, "合肥市", false);
    stamp = app.stampOf(reply);
    EXPECT_EQ(stamp, TrafficModel::stampOf(TrafficModel::stepAt(now)));
    changedSomewhere += reply[8] | reply[9] << 8;
    for (const TrafficRoadSite& road : model->roads()) {
      ASSERT_EQ(app.store.State(road.roadId), model->stateOf(road, TrafficModel::stepAt(now))) << fetch;
    }
  }
  EXPECT_GT(changedSomewhere, 0u) << "traffic changes over half an hour of rush";
}

TEST(TrafficHandler, StaleOrWrappedStampsStillGiveTheRightState) {
  const int64_t now = TrafficModel::stepAt(kMorningRush);
  struct Case {
    int64_t stampStep;
    int64_t expected;
  };
  const Case cases[] = {
      {now, now}, {now - 3, now - 3}, {now - 999999, now - 999999}, {now + 1, now + 1 - 1000000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrafficModel::stepOfStamp(TrafficModel::stampOf(c.stampStep), now), c.expected) << c.stampStep;
  }
  EXPECT_EQ(TrafficModel::stampOf(-1), "999999");
  EXPECT_EQ(TrafficModel::stampOf(1234), "001234");

  // A stamp of days ago: the reply lists every road, so the map still ends right.
  const TrafficModel* model = sampleService().traffic().modelFor("合肥市");
  AppTraffic app;
  app.apply(sampleService().answer(trafficTarget("合肥市", "&tp=0"), kMorningRush - 3 * 86400), "合肥市", true);
  app.apply(sampleService().answer(trafficTarget("合肥市", "&tp=1&prev=" + TrafficModel::stampOf(now - 3000)),
                                   kMorningRush),
            "合肥市", false);
  for (const TrafficRoadSite& road : model->roads()) {
    ASSERT_EQ(app.store.State(road.roadId), model->stateOf(road, now));
  }
}

TEST(TrafficHandler, TrafficChangesWithTheTimeOfDay) {
  const TrafficModel* model = sampleService().traffic().modelFor("合肥市");
  ASSERT_NE(model, nullptr);
  const auto jammed = [&](int64_t unixSeconds) {
    size_t count = 0;
    for (const RoadState& road : model->allRoads(TrafficModel::stepAt(unixSeconds))) count += road.state == 2;
    return count;
  };
  const int64_t threeInTheMorning = kMorningRush - 5 * 3600 - 900;
  EXPECT_GT(jammed(kMorningRush), jammed(threeInTheMorning));
  // The same time gives the same traffic.
  EXPECT_EQ(sampleService().answer(trafficTarget("合肥市", "&tp=0"), kMorningRush).body,
            sampleService().answer(trafficTarget("合肥市", "&tp=0"), kMorningRush + 30).body);
}

TEST(TrafficHandler, RefusesMalformedRequests) {
  struct Case {
    std::string target;
    int status;
  };
  const Case cases[] = {
      {"/?s=2&fm=1&c=%E5%90%88%E8%82%A5%E5%B8%82&tp=0", 400},  // no service named
      {"/?qt=rtt&s=2&fm=1&tp=0", 400},                       // no city
      {"/?qt=rtt&c=&tp=0", 400},
      {trafficTarget("合肥市", ""), 400},                     // no kind
      {trafficTarget("合肥市", "&tp=2"), 400},
      {trafficTarget("合肥市", "&tp=1"), 400},                // partial without prev
      {trafficTarget("合肥市", "&tp=1&prev=12ab56"), 400},
      {trafficTarget("合肥市", "&tp=1&prev=1234567"), 400},
      {trafficTarget("合肥市", "&tp=1&prev=-12345"), 400},
      {trafficTarget("北京市", "&tp=0"), 404},                // no traffic there
      {trafficTarget("合", "&tp=0"), 404},                    // too short to match any city
      {"/?qt=nosuchservice&c=x", 404},
  };
  for (const Case& c : cases) {
    const ServiceAnswer answer = sampleService().answer(c.target, kMorningRush);
    EXPECT_EQ(answer.status, c.status) << c.target;
    EXPECT_TRUE(answer.body.empty()) << c.target;
  }
}

TEST(TrafficReply, ItemsCarryIdSpacesAndLongRunsAsTheAppReadsThem) {
  CTrafficStore store;
  // A one-record table, made as the app's renderer reads it.
  std::vector<uint8_t> table(48, 0);
  table[4] = 1;   // stamp
  table[46] = 1;  // one record
  for (const uint8_t byte : {0, 0, 0, 3, 0x08, 0x54, 0xA5, 0x80, 0x02, 0x5E}) table.push_back(byte);  // 合肥市
  table.resize(table.size() + 16, 0);
  ASSERT_TRUE(store.ParseCityTable(table));

  std::vector<RoadState> roads;
  for (uint32_t id = 1; id <= 70; ++id) roads.push_back({id, 2});  // more than one item holds
  roads.push_back({71, 1});
  roads.push_back({65535, 3});
  roads.push_back({65536, 1});   // only the second id space reaches it
  roads.push_back({75535, 2});
  roads.push_back({75536, 2});   // beyond every state entry: left out
  roads.push_back({80000, 1});
  const auto reply = encodeTrafficReply("123456", roads);
  EXPECT_EQ(std::string(reply.begin() + 2, reply.begin() + 8), "123456");
  ASSERT_EQ(store.SetTrafficData(reply, 1, gbk("合肥市"), 1), 0);
  for (uint32_t id = 1; id <= 70; ++id) EXPECT_EQ(store.State(id), 2) << id;
  EXPECT_EQ(store.State(71), 1);
  EXPECT_EQ(store.State(72), 0);
  EXPECT_EQ(store.State(65535), 3);
  EXPECT_EQ(store.State(65536), 1);
  EXPECT_EQ(store.State(75535), 2);
  // 70 ids of one state need three items (32 + 32 + 6), then one per change of state or space.
  EXPECT_EQ(reply[8] | reply[9] << 8, 3 + 1 + 1 + 2);
}
