// The SDK's own traffic on a hand-driven clock: counters by network kind, day and month, their
// stored form and roll-overs, the day's budget that holds events back until the next local
// midnight, the traffic events, and the SDK's start switching the recorder on.
#include <gtest/gtest.h>

#include <ctime>

#include "analytics/ana_local_day.hpp"
#include "analytics/analytics_operation_center.hpp"
#include "analytics/traffic/ana_net_flow_event_recorder.hpp"
#include "analytics/traffic/ana_net_flow_recorder.hpp"
#include "tests/analytics/events/events_test_support.hpp"

namespace {

// Feeds made-up exchanges to the shared recorder and checks what comes out in its counters, in the
// user defaults and in the event store. The fixture drops the recorder before and after each test
// and puts the clock ten minutes before the end of January, so one short step crosses into both a
// new day and a new month. Dropping the recorder inside a test stands for a restart of the
// process: memory goes, stored values stay. The budget tests also need a listener on the recorder,
// set by hand or by the event module, before the traffic that exceeds the budget.
double localTime(int year, int month, int day, int hour, int minute) {
  tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  // A negative value lets mktime work out whether daylight saving applies on that date.
  local.tm_isdst = -1;
  return static_cast<double>(std::mktime(&local));
}

// Hears every counted exchange and overload.
class Listener : public AnaCommunicationNetFlowDelegate {
 public:
  void onNetFlowHappened(const std::string&, const std::string&, long, bool, long, long, double) override { ++exchanges; }
  // Joins all the arguments into one string, so a single comparison checks both their values and
  // how often the overload was reported.
  void onDayNetFlowOverload(const std::string& day, int32_t counts, long up, long down) override {
    overloads.push_back(day + " " + std::to_string(counts) + " " + std::to_string(up) + " " + std::to_string(down));
  }
  int exchanges = 0;
  std::vector<std::string> overloads;
};

class Traffic : public eventtest::EventsTest {
 protected:
  void SetUp() override {
    eventtest::EventsTest::SetUp();
    AnaNetFlowRecorder::resetForTesting();
    clock_->setWallTime(localTime(2026, 1, 31, 23, 50));
  }
  // Undoes SetUp in reverse: the recorder goes while the base fixture is still in place.
  void TearDown() override {
    AnaNetFlowRecorder::resetForTesting();
    eventtest::EventsTest::TearDown();
  }
  // Fetched anew at each call, since a pointer kept across resetForTesting could still be the old
  // recorder.
  static std::shared_ptr<AnaNetFlowRecorder> recorder() { return AnaNetFlowRecorder::sharedInstance(); }
  static void exchange(bool wifi, long up, long down) {
    recorder()->onNetFlowHappened("http://127.0.0.1/x", "FINISH", 0, wifi, up, down, 0);
  }
  static double stored(const char* key) { return platform::UserDefaults::standard().doubleForKey(key); }
  // Looks for a string first, then for a number; the number check cannot tell a stored zero from a
  // missing key.
  static bool has(const char* key) { return platform::UserDefaults::standard().stringForKey(key).has_value() ||
                                            platform::UserDefaults::standard().doubleForKey(key) != 0; }
  // Runs what is already queued before the jump, then what the jump made due. From 23:50:00 the
  // step is 600 + 1 seconds, which lands just past midnight.
  void passMidnight() {
    platform::RunLoop::main().runUntilIdle();
    clock_->advance(ana::secondsToNextLocalMidnight() + 1);
    platform::RunLoop::main().runUntilIdle();
  }
};

TEST_F(Traffic, CountsEachKindByDayAndMonthAndStoresOnlyWhatIsAboveZero) {
  recorder()->enable(true);
  exchange(true, 300, 700);
  EXPECT_FALSE(has("AnaNetFlowDayVal")) << "a day of Wi-Fi alone stores no cellular values";
  EXPECT_EQ(stored("AnaNetFlowDayWiFiVal"), 300);
  exchange(false, 1000, 5000);
  exchange(true, 10, 20);
  const AnaNetFlowCounters c = recorder()->counters();
  EXPECT_EQ(std::vector<int32_t>({c.toDayFlow, c.toDayDownFlow, c.todayCount}), std::vector<int32_t>({1000, 5000, 1}));
  // 300 + 10 up and 700 + 20 down, over two Wi-Fi exchanges; the cellular one between them leaves
  // these alone.
  EXPECT_EQ(std::vector<int32_t>({c.toDayWiFiFlow, c.toDayDownWiFiFlow, c.todayWifiCount}),
            std::vector<int32_t>({310, 720, 2}));
  EXPECT_EQ(std::vector<int32_t>({c.totalFlow, c.totalDownFlow, c.totalCount, c.totalWiFiFlow, c.totalWifiCount}),
            std::vector<int32_t>({1000, 5000, 1, 310, 2}));
  EXPECT_EQ(platform::UserDefaults::standard().stringForKey("AnaNetFlowDayKey"), "2026-01-31");
  EXPECT_EQ(platform::UserDefaults::standard().stringForKey("AnaNetFlowMonthKey"), "2026-01");
  EXPECT_EQ(stored("AnaDownNetFlowMonthVal"), 5000);
  // The day's use adds both directions of both kinds: 7030 here.
  EXPECT_EQ(AnalyticsInterface::getToDayUsedNetFlow(), 1000 + 5000 + 310 + 720);

  // A new run of the process reads the same day back.
  AnaNetFlowRecorder::resetForTesting();
  recorder()->enable(true);
  exchange(false, 1, 1);
  // 1000 read back from the store plus 1; a recorder that started empty would show 1.
  EXPECT_EQ(recorder()->counters().toDayFlow, 1001);

  recorder()->enable(false);
  exchange(false, 1, 1);
  EXPECT_EQ(recorder()->counters().toDayFlow, 1001) << "nothing is counted while off";

  EXPECT_TRUE(AnalyticsInterface::cleanNetFlowData());
  // With the recorder dropped, the zero below has to come from the store and not from counters
  // left in memory.
  AnaNetFlowRecorder::resetForTesting();
  EXPECT_EQ(AnalyticsInterface::getCurrentMonthTotalNetFlow(), 0);
  EXPECT_FALSE(has("AnaNetFlowDayKey"));
}

TEST_F(Traffic, ANewDayAndANewMonthStartTheirCountersAgain) {
  recorder()->enable(true);
  exchange(false, 100, 200);
  exchange(true, 5, 5);
  clock_->advance(15 * 60);  // 1 February, 00:05
  exchange(false, 7, 8);
  AnaNetFlowCounters c = recorder()->counters();
  EXPECT_EQ(c.dayStr, "2026-02-01");
  EXPECT_EQ(c.monthStr, "2026-02");
  // No Wi-Fi exchange has happened in February, so the zeros show that a cellular exchange rolls
  // the Wi-Fi counters over too.
  EXPECT_EQ(std::vector<int32_t>({c.toDayFlow, c.toDayWiFiFlow, c.totalFlow, c.totalWiFiFlow}),
            std::vector<int32_t>({7, 0, 7, 0}));
  EXPECT_FALSE(has("AnaNetFlowDayWiFiVal")) << "the old day's values are gone from the store";
  EXPECT_FALSE(has("AnaNetFlowMonthWiFiVal"));

  clock_->advance(24 * 3600);  // 2 February: a new day, the same month
  exchange(false, 1, 1);
  c = recorder()->counters();
  EXPECT_EQ(c.toDayFlow, 1);
  // The month goes on from 1 February, 7 + 1, while the day starts again at 1.
  EXPECT_EQ(c.totalFlow, 8);
  EXPECT_EQ(platform::UserDefaults::standard().stringForKey("AnaNetFlowDayKey"), "2026-02-02");
}

TEST_F(Traffic, TheDaysCellularBudgetHoldsEventsBackUntilMidnight) {
  AnaNetFlowRecorder::registerWithSDK();
  enableWithEvents();
  recorder()->enable(true);
  const auto listener = std::make_shared<Listener>();
  recorder()->setOtherNotifier(listener);

  // Cellular traffic stands at 2,097,010 in both directions after this, still within the budget;
  // the next cellular exchange brings it to 2,098,030 and over.
  exchange(false, 2'097'000, 10);
  exchange(true, 5'000'000, 10);
  EXPECT_TRUE(listener->overloads.empty()) << "Wi-Fi traffic never counts against the budget";
  exchange(false, 1000, 20);
  exchange(false, 1000, 20);
  // Two cellular exchanges, 2,097,000 + 1000 up and 10 + 20 down. The last exchange is over the
  // budget as well but adds no second report.
  EXPECT_EQ(listener->overloads, std::vector<std::string>{"2026-01-31 2 2098000 30"});
  EXPECT_GE(listener->exchanges, 4) << "these and the SDK's own exchanges";
  EXPECT_TRUE(recorder()->dayFlowRetained());
  EXPECT_FALSE(handler()->recordUserEvent("held", true, 0, 0, platform::Value()));
  EXPECT_TRUE(logged("ERROR: got max day flow set ,will not enable event recortd"));

  passMidnight();
  EXPECT_FALSE(recorder()->dayFlowRetained());
  EXPECT_TRUE(handler()->recordUserEvent("again", true, 0, 0, platform::Value()));
}

// The traffic events, and with them the day's budget, start when the event module switches on,
// not when the recorder is registered.
TEST_F(Traffic, TheEventModuleSwitchesTheTrafficEventsOn) {
  AnaNetFlowRecorder::registerWithSDK();
  EXPECT_FALSE(AnaNetFlowEventRecorder::sharedInstance()->enabled());
  recorder()->enable(true);
  // Well above the total that overran the budget in the test before, so only the absent listener
  // can keep it from being enforced.
  exchange(false, 3'000'000, 0);
  EXPECT_FALSE(recorder()->dayFlowRetained()) << "no listener before the event module runs";
  enableWithEvents();
  EXPECT_TRUE(AnaNetFlowEventRecorder::sharedInstance()->enabled());
}

// A run that finds today's stored traffic over the budget holds events back until midnight, not
// for the rest of the run.
TEST_F(Traffic, ARunThatStartsOverTheBudgetRecordsAgainAfterMidnight) {
  recorder()->enable(true);
  exchange(false, 3'000'000, 0);
  AnaNetFlowRecorder::resetForTesting();  // the next run of the same day
  recorder()->enable(true);
  // This run has had no exchange of its own, so the hold can only come from the stored totals.
  EXPECT_TRUE(recorder()->loadData());
  EXPECT_TRUE(recorder()->dayFlowRetained());
  passMidnight();
  EXPECT_FALSE(recorder()->dayFlowRetained());
}

TEST_F(Traffic, WithoutAListenerTheBudgetIsNotEnforced) {
  recorder()->enable(true);
  recorder()->setOtherNotifier(nullptr);
  exchange(false, 3'000'000, 0);
  EXPECT_FALSE(recorder()->dayFlowRetained());
}

TEST_F(Traffic, TrafficEventsAccumulateUntilTheUploadTakesThem) {
  enableWithEvents();
  // Nothing in flight: no mixed upload takes the record between the exchanges below.
  for (int settle = 0; settle < 2; ++settle) {
    // Work finished on one queue may hand more to another, hence the second round.
    waitForQueue();
    AnalyticsOperationCenter::sharedInstance().opQueue().waitUntilAllOperationsAreFinished();
    platform::RunLoop::main().runUntilIdle();
  }
  recorder()->enable(true);
  AnaNetFlowEventRecorder::sharedInstance()->enable(true);
  const auto store = AnaSqlitePersistHandler::getDefaultHandler();
  // Reads the record afresh each time; the result is null when there is none under that id or it
  // is of another type.
  const auto event = [&] {
    platform::Error error;
    return std::dynamic_pointer_cast<NSEventRecord>(store->getObjectById(AnaNetFlowEventRecorder::kCellularEventId, &error));
  };
  exchange(false, 100, 1000);
  exchange(false, 200, 2000);
  exchange(false, 300, 3000);
  auto stored = event();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->eventName, "hmw_upload_nowifi_consumed");
  // The package size is the downward traffic alone, 1000 + 2000 + 3000; the 600 sent up is in the
  // event's value.
  EXPECT_EQ(stored->packageSize, 6000);
  EXPECT_NE(stored->eventValue.find("upconsumed=600"), std::string::npos) << stored->eventValue;
  EXPECT_NE(stored->eventValue.find("timescounted=3"), std::string::npos) << stored->eventValue;
  // The event gives its start in milliseconds; the cast to a whole number keeps decimals out of
  // the searched text.
  const std::string firstStart = "starttime=" + std::to_string(static_cast<int64_t>(localTime(2026, 1, 31, 23, 50)) * 1000);
  EXPECT_NE(stored->eventValue.find(firstStart), std::string::npos) << stored->eventValue;

  platform::Error error;
  ASSERT_TRUE(store->deleteObjectById(AnaNetFlowEventRecorder::kCellularEventId, &error));  // the upload took it
  // Moves the clock so that the new record's start time differs from the first one's.
  clock_->advance(60);
  exchange(false, 50, 500);
  stored = event();
  ASSERT_TRUE(stored);
  EXPECT_NE(stored->eventValue.find("timescounted=1"), std::string::npos) << stored->eventValue;
  EXPECT_NE(stored->eventValue.find("upconsumed=50"), std::string::npos) << stored->eventValue;
  EXPECT_EQ(stored->eventValue.find(firstStart), std::string::npos) << "a new start time";
}

TEST_F(Traffic, TheSdksStartSwitchesTheRecorderOnAndItsExchangesAreCounted) {
  AnaNetFlowRecorder::registerWithSDK();
  enableWithEvents();
  EXPECT_TRUE(recorder()->enabled());
  // The exchange ends in its own time, so the count is awaited; more than one may have come by
  // then.
  EXPECT_TRUE(waitFor([] { return recorder()->counters().todayWifiCount >= 1; }))
      << "the strategy query's exchange, on the forced Wi-Fi";
}

}  // namespace
