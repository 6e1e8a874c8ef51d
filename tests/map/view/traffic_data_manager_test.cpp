// The traffic loop on the hand-driven clock: against the local map service on 127.0.0.1 for the
// real replies, and a scripted server for the bad ones. The map is a recording stand-in.
#include "map/view/traffic_data_manager.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "core/data_traffic_meter.hpp"
#include "core/nsdata_gzip.hpp"
#include "core/server_addresses.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/net/testing/http_test_server.hpp"
#include "tests/core/recording_traffic_meter.hpp"
#include "tests/map/view/tile_test_support.hpp"

namespace {

const std::string kCity = "合肥市";

class RecordingMap : public TrafficMapTarget {
 public:
  int scale() override { return level; }
  std::string currentCity() override { return city; }
  bool isCityHasTrafficData(const std::string& name) override { return name == kCity; }
  void setTrafficData(const std::vector<uint8_t>& data, const std::string& name, bool allRefresh) override {
    std::lock_guard guard(mutex);
    replies.push_back({data.size(), name, allRefresh});
  }
  void clearTrafficData() override { ++clears; }

  struct Reply {
    size_t bytes;
    std::string city;
    bool full;
  };
  int level = 14;
  std::string city = kCity;
  std::mutex mutex;
  std::vector<Reply> replies;
  int clears = 0;
};

class TrafficLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<platform::ManualClock>();
    platform::Clock::setCurrent(clock_);
    manager_ = std::make_shared<TrafficDataManager>();
    manager_->setMap(&map_);
  }
  void TearDown() override {
    manager_->setMap(nullptr);
    platform::Clock::setCurrent(nullptr);
    platform::Settings::shared().setOverrideForTesting(kRouteServiceServerSetting, platform::Value());
  }
  void pointAt(int port) {
    platform::Settings::shared().setOverrideForTesting(
        kRouteServiceServerSetting, platform::Value("http://127.0.0.1:" + std::to_string(port) + "/"));
  }
  // The loop as main() runs it, the second-long sleeps taken on the hand-driven clock.
  void runFor(int seconds) {
    const double end = clock_->monotonicTime() + seconds;
    while (clock_->monotonicTime() < end) {
      if (manager_->pass()) clock_->advance(1);
    }
  }

  std::shared_ptr<platform::ManualClock> clock_;
  std::shared_ptr<TrafficDataManager> manager_;
  RecordingMap map_;
};

// The traffic requests the service saw: 'F' full, 'P' partial.
std::string requestKinds(tiletest::RunningService& service) {
  std::string kinds;
  for (const std::string& line : service.log()) {
    if (line.find("qt=rtt") == std::string::npos) continue;
    if (line.find("tp=0") != std::string::npos) kinds += 'F';
    if (line.find("tp=1&prev=") != std::string::npos) kinds += 'P';
  }
  return kinds;
}

TEST_F(TrafficLoopTest, FetchesEvery180SecondsFullThenPartial) {
  tiletest::RunningService service;
  pointAt(service.port());
  auto meter = std::make_shared<core_test::RecordingTrafficMeter>();
  setDataTrafficMeter(meter);
  manager_->setOn(true);

  runFor(1);
  ASSERT_EQ(map_.replies.size(), 1u) << "switching on fetches at once";
  EXPECT_TRUE(map_.replies[0].full);
  EXPECT_EQ(map_.replies[0].city, kCity);
  EXPECT_GT(map_.replies[0].bytes, TrafficDataManager::kMinimumReplyBytes);
  ASSERT_TRUE(manager_->lastTimestamp());
  EXPECT_EQ(manager_->lastTimestamp()->size(), 6u);
  EXPECT_GT(meter->used, 0);

  runFor(178);
  EXPECT_EQ(requestKinds(service), "F") << "nothing before 180 s";
  runFor(2);
  EXPECT_EQ(requestKinds(service), "FP") << "after the first answer only changes are asked for";
  runFor(180);
  EXPECT_EQ(requestKinds(service), "FPP");

  // Off: the map's traffic is cleared and nothing more is fetched.
  manager_->setOn(false);
  EXPECT_EQ(map_.clears, 1);
  runFor(400);
  EXPECT_EQ(requestKinds(service), "FPP");
  setDataTrafficMeter(nullptr);
}

// A reply of the service's shape: item count, then the six-character stamp, then items.
std::string deflatedReply(const std::string& stamp) {
  std::string plain("\x01\x00", 2);
  plain += stamp;
  plain += std::string(6, '\0');
  const auto d = deflateValue(platform::dataFromString(plain));
  return std::string(d->begin(), d->end());
}

TEST_F(TrafficLoopTest, EveryTenthUpdateIsFullAndANewCityStartsOver) {
  testsupport::HTTPTestServer server;
  int answered = 0;
  server.setHandler([&](const testsupport::RecordedHTTPRequest&) {
    testsupport::HTTPTestResponse response;
    char stamp[12];
    std::snprintf(stamp, sizeof stamp, "%06d", 100000 + ++answered);
    response.body = deflatedReply(stamp);
    return response;
  });
  pointAt(server.port());
  manager_->setOn(true);
  for (int i = 0; i < 11; ++i) {
    manager_->setForceUpdate(true);
    runFor(1);
  }
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 11u);
  EXPECT_NE(requests[0].target.find("&c=%E5%90%88%E8%82%A5%E5%B8%82&tp=0"), std::string::npos) << requests[0].target;
  EXPECT_NE(requests[1].target.find("&tp=1&prev=100001"), std::string::npos) << requests[1].target;
  EXPECT_NE(requests[9].target.find("&tp=1&prev=100009"), std::string::npos);
  EXPECT_NE(requests[10].target.find("&tp=0"), std::string::npos) << "the tenth update resets the stamp";
  ASSERT_EQ(map_.replies.size(), 11u);
  EXPECT_TRUE(map_.replies[10].full);

  // Far from a city (level 9 or lower) the city stays; another city resets and is looked at once.
  map_.level = 9;
  map_.city = "elsewhere";
  runFor(1);
  EXPECT_EQ(manager_->cityName(), kCity);
  map_.level = 12;
  runFor(1);
  EXPECT_EQ(manager_->cityName(), "elsewhere");
  EXPECT_EQ(map_.clears, 1) << "a city without traffic clears the map's traffic";
  EXPECT_EQ(server.requestCount(), 11u);
}

TEST_F(TrafficLoopTest, TimeSpentSuspendedCountsOffTheCountdown) {
  tiletest::RunningService service;
  pointAt(service.port());
  manager_->setOn(true);
  runFor(1);
  clock_->advance(600);  // ten minutes without passes
  runFor(2);
  EXPECT_EQ(requestKinds(service), "FP");
}

TEST_F(TrafficLoopTest, BadRepliesChangeNothingAndWaitTheFullPeriod) {
  const struct {
    const char* name;
    int status;
    std::string body;
  } cases[] = {
      {"refused", 404, "no"},
      {"not deflated", 200, "this is not a zlib stream at all"},
      {"too short", 200, [] {
         const auto d = deflateValue(platform::dataFromString("0012345678"));
         return std::string(d->begin(), d->end());
       }()},
      {"empty", 200, ""},
  };
  for (const auto& c : cases) {
    testsupport::HTTPTestServer server;
    server.setHandler([&](const testsupport::RecordedHTTPRequest&) {
      testsupport::HTTPTestResponse response;
      response.status = c.status;
      response.body = c.body;
      return response;
    });
    pointAt(server.port());
    map_.replies.clear();
    manager_->setOn(true);
    runFor(1);
    EXPECT_EQ(server.requestCount(), 1u) << c.name;
    EXPECT_TRUE(map_.replies.empty()) << c.name;
    EXPECT_FALSE(manager_->lastTimestamp()) << c.name;
    runFor(178);
    EXPECT_EQ(server.requestCount(), 1u) << c.name << ": waits the full period";
  }
}

TEST_F(TrafficLoopTest, CancelEndsTheRunningLoop) {
  platform::OperationQueue queue;
  queue.addOperation(manager_);
  // The loop's thread is under way (its first pass asks the main thread for the city) before the
  // cancel comes.
  const auto started = std::chrono::steady_clock::now();
  while (!manager_->isExecuting() && std::chrono::steady_clock::now() - started < std::chrono::seconds(30)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(manager_->isExecuting());
  clock_->advance(3);
  manager_->cancel();
  // A loop that began its pass before the cancel waits for the main thread (its city look-up):
  // the main thread serves it until the loop ends, as the map view does when it goes. Blocking
  // here instead deadlocked whenever the loop's thread started first (seen under load).
  EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return manager_->isFinished(); }, 60));
}

}  // namespace

namespace {

// The traffic switch asks before the loop has run: the city comes from the map as a pass would
// take it (only above level 9), and the engine's table decides.
TEST_F(TrafficLoopTest, TheCurrentCityHasTrafficDataAsTheMapShowsIt) {
  struct Case {
    const char* name;
    int level;
    std::string city;
    bool has;
  };
  const Case cases[] = {
      {"a traffic city", 14, kCity, true},
      {"zoomed out over it: the city stays", 8, "", true},
      {"another city", 14, "六安市", false},
      {"no city", 14, "", false},
  };
  for (const Case& c : cases) {
    map_.level = c.level;
    map_.city = c.city;
    EXPECT_EQ(manager_->isCurrentCityHasTrafficData(), c.has) << c.name;
  }
  manager_->setMap(nullptr);
  map_.city = kCity;
  EXPECT_FALSE(manager_->isCurrentCityHasTrafficData()) << "without a map";
}

}  // namespace
