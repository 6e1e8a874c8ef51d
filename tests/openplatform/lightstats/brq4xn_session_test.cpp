// The facade on a clock the test moves: sessions, timed events, the account event, and the
// report strategies' choice between sending at once and storing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "openplatform/lightstats/brq4xn.hpp"
#include "platform/foundation/clock.hpp"
#include "tests/openplatform/lightstats/lightstats_test_support.hpp"

namespace {

using statstest::eventually;
using statstest::LightStatsTest;

class BRQ4XNSessionTest : public LightStatsTest {
 protected:
  void SetUp() override {
    LightStatsTest::SetUp();
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    platform::Clock::setCurrent(clock_);
    openStore();
    core_ = std::make_shared<BRQ4XNCore>(store_, dispatcher_, std::make_shared<BRQ4XNHelper>(statstest::testFacts()));
    drain();
  }
  void TearDown() override {
    core_.reset();
    platform::Clock::setCurrent(nullptr);
    LightStatsTest::TearDown();
  }
  void drain() {
    for (int i = 0; i < 2; ++i) {
      core_->taskQueue().sync([] {});
      settle();
    }
  }
  // The stored events' JSON, oldest first.
  std::vector<platform::Value> stored() {
    drain();
    std::vector<platform::Value> events;
    for (const auto& event : store_->loadCachedEvents()) events.push_back(platform::parseJSON(event.content).value());
    return events;
  }
  std::vector<int64_t> storedTypes() {
    std::vector<int64_t> types;
    for (const auto& event : stored()) types.push_back(event["et"].asInt());
    return types;
  }

  // 2023-03-01 10:00:00 in Shanghai.
  std::shared_ptr<platform::ManualClock> clock_ = std::make_shared<platform::ManualClock>(1677636000.0);
  std::shared_ptr<BRQ4XNCore> core_;
};

TEST_F(BRQ4XNSessionTest, ResumeAfterTheTimeoutOrMidnightStartsANewSession) {
  const uint64_t first = core_->touchSession(false);
  EXPECT_NE(first, 0u);
  clock_->advance(29);
  EXPECT_EQ(core_->touchSession(true), first);
  clock_->advance(30);
  const uint64_t second = core_->touchSession(true);
  EXPECT_NE(second, first);
  // Activity without a pause, across local midnight.
  clock_->setWallTime(1677686390.0);  // 23:59:50
  const uint64_t late = core_->touchSession(false);
  clock_->advance(5);
  EXPECT_EQ(core_->touchSession(false), late);
  clock_->advance(10);
  EXPECT_NE(core_->touchSession(false), late);
  // After stopSession the next resume is a new session.
  const uint64_t before = core_->touchSession(false);
  core_->stopSession();
  clock_->advance(1);  // ids come from a generator seeded with the second
  EXPECT_NE(core_->touchSession(true), before);
  // Every new session sent a session event (strategy 3 stores them): at the start, after the
  // pause, after midnight and after the stop.
  const auto types = storedTypes();
  EXPECT_EQ(std::count(types.begin(), types.end(), 2), 4);
  EXPECT_EQ(stored().front()["ut"].asInt(), 0);
}

TEST_F(BRQ4XNSessionTest, TimedEventsKeepTheirFirstStartAndLastAtLeastASecond) {
  const platform::Value args = platform::Value::array({"x", 1});
  core_->trackCustomEventBegin("load", args);
  clock_->advance(5);
  core_->trackCustomEventBegin("load", args);  // already open: the first start stands
  clock_->advance(5);
  core_->trackCustomEventEnd("load", args);
  core_->trackCustomEventEnd("load", args);  // no longer open: nothing
  const platform::Value props = platform::Value::dictionary({{"k", "v"}});
  core_->trackCustomKeyValueEventBegin("tap", props);
  core_->trackCustomKeyValueEventEnd("tap", props);
  core_->trackCustomEvent("plain", platform::Value());
  core_->trackCustomKeyValueEvent("", props);  // ignored

  std::vector<std::string> customs;
  for (const auto& event : stored()) {
    if (event["et"].asInt() != 1000) continue;
    customs.push_back(event["ei"].asString() + ":" + std::to_string(event["du"].asInt()) + ":" +
                      (event.contains("ar") ? "ar" : "") + (event.contains("kv") ? "kv" : ""));
  }
  EXPECT_EQ(customs, (std::vector<std::string>{"load:10:ar", "tap:1:kv", "plain:0:"}));
  EXPECT_EQ(BRQ4XNCore::timedKey("load", args), "load[x1");
  EXPECT_EQ(BRQ4XNCore::timedKeyValueKey("tap", props), "tap{kv");
}

TEST_F(BRQ4XNSessionTest, TheAccountEventGoesOncePerSessionAndAgainOnReport) {
  core_->touchSession(false);
  core_->trackCustomEvent("a", platform::Value());
  const auto early = storedTypes();
  EXPECT_EQ(std::count(early.begin(), early.end(), 1001), 0);  // no account yet
  core_->reportKX("10001");
  core_->reportKX("10001");
  const auto types = storedTypes();
  EXPECT_EQ(std::count(types.begin(), types.end(), 1001), 2);
  for (const auto& event : stored()) {
    if (event["et"].asInt() == 1001) {
      EXPECT_EQ(event["kx"].asString(), "10001");
    }
  }
}

TEST_F(BRQ4XNSessionTest, StrategiesChooseBetweenSendingAndStoring) {
  auto& config = BRQ4XNConfig::getInstance();
  auto& settings = platform::Settings::shared();
  core_->touchSession(false);
  drain();
  const size_t storedAtStart = stored().size();

  // Strategy 6 over Wi-Fi with smart reporting: sent at once.
  config.reportStrategy = 6;
  settings.setOverrideForTesting(platform::kNetworkReachabilityStatusSetting, "wifi");
  core_->trackCustomEvent("wifi", platform::Value());
  ASSERT_TRUE(eventually([&] { return server_.eventsUploaded() >= 1; }));
  drain();
  // ...and the cached ones follow it after the success.
  EXPECT_TRUE(eventually([&] { return server_.eventsUploaded() == 1 + storedAtStart; }));
  drain();
  EXPECT_TRUE(stored().empty());

  // Without a network: stored whatever the strategy.
  settings.setOverrideForTesting(platform::kNetworkReachabilityStatusSetting, "none");
  config.reportStrategy = 1;
  core_->trackCustomEvent("offline", platform::Value());
  EXPECT_EQ(stored().size(), 1u);

  // Strategy 5: the first event only sets the time; within the period nothing goes; after it all.
  settings.setOverrideForTesting(platform::kNetworkReachabilityStatusSetting, "cellular");
  config.reportStrategy = 5;
  const size_t uploadsBefore = server_.uploads().size();
  core_->trackCustomEvent("five", platform::Value());
  drain();
  EXPECT_EQ(platform::UserDefaults::standard().integerForKey(BRQ4XNCore::kDataSentDefaultsKey),
            static_cast<int64_t>(clock_->wallTime()));
  clock_->advance(600);
  core_->trackCustomEvent("five-later", platform::Value());
  drain();
  EXPECT_EQ(server_.uploads().size(), uploadsBefore);
  EXPECT_EQ(stored().size(), 3u);
  // The next day's first event (the new session's) sends them all. An event right behind it would
  // fall in the new period and go with the sending's follow-up only if it were stored before that
  // ran, so the test stops at the session event.
  clock_->advance(1440 * 60);
  core_->touchSession(false);
  ASSERT_TRUE(eventually([&] { return server_.uploads().size() > uploadsBefore; }));
  drain();
  EXPECT_TRUE(stored().empty());
  EXPECT_EQ(store_->storedEventCount(), 0u);

  // Strategy 2: stored until the batch is full.
  config.reportStrategy = 2;
  config.minBatchReportCount = 3;
  const size_t uploadsAtTwo = server_.uploads().size();
  core_->trackCustomEvent("b1", platform::Value());
  core_->trackCustomEvent("b2", platform::Value());
  drain();
  EXPECT_EQ(server_.uploads().size(), uploadsAtTwo);
  core_->trackCustomEvent("b3", platform::Value());
  EXPECT_TRUE(eventually([&] { return server_.uploads().size() == uploadsAtTwo + 1; }));

  // An unknown strategy drops the event; switched off, nothing happens at all.
  drain();
  config.reportStrategy = 9;
  core_->trackCustomEvent("dropped", platform::Value());
  config.statEnable = false;
  core_->trackCustomEvent("off", platform::Value());
  config.statEnable = true;
  for (const auto& event : stored()) EXPECT_NE(event["ei"].asString(), "dropped");
}

TEST_F(BRQ4XNSessionTest, AnUploadAnswerCarriesTheServersConfiguration) {
  server_.setAnswer("{\"cfg\":{\"1\":{\"c\":{\"rs\":2},\"v\":4,\"m\":\"x\"}}}");
  platform::Settings::shared().setOverrideForTesting(platform::kNetworkReachabilityStatusSetting, "wifi");
  core_->trackCustomEvent("e", platform::Value());
  EXPECT_TRUE(eventually([&] { return BRQ4XNConfig::getInstance().reportStrategy == 2; }));
  drain();
  int stored = 0;
  store_->loadConfig([&](const BRQ4XNDataConfig& record) { stored += record.version == 4; });
  EXPECT_EQ(stored, 1);
}

}  // namespace
