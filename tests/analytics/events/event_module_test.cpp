// The event module: switching, the launch, exit and usage events, temporary events before any
// strategy, the stored event strategy's limits.
#include <gtest/gtest.h>

#include "tests/analytics/events/events_test_support.hpp"

namespace {

using eventtest::EventsTest;

// Moves the event module through start, background and return on a hand-driven clock and checks
// where its events end up: in the real-time buffer, in the store as ordinary events, or in the
// store as temporary ones of type 41. The function here lists the buffer's names in order.
// Flushing moves buffered events to the store, so tests flush between steps to judge each step
// alone. Switches and limits are read back from the module, the uploader and the real-time
// handler.
std::vector<std::string> bufferedNames() {
  std::vector<std::string> names;
  for (const auto& record : AnaRealTimeEventHandler::sharedInstance()->bufferedForTesting()) {
    names.push_back(record->eventName);
  }
  return names;
}

TEST_F(EventsTest, TheLaunchEventFollowsStartAndLongBackgroundStaysOnly) {
  enableWithEvents();
  waitForQueue();
  // The launch 5 s after the start, on a background queue.
  clock_->advance(5);
  platform::RunLoop::main().runUntilIdle();
  // Running the main loop only sets the launch off; the record appears from another queue, so the
  // test polls for it.
  ASSERT_TRUE(waitFor([] { return !bufferedNames().empty(); }));
  EXPECT_EQ(bufferedNames(), std::vector<std::string>{"hmw_applaunched"});
  const auto launch = realTime()->findObjectByName("hmw_applaunched");
  EXPECT_NE(launch->eventValue.find("A21=Y&A45=Y&"), std::string::npos) << launch->eventValue;
  EXPECT_NE(launch->eventValue.find("A14="), std::string::npos) << launch->eventValue;
  // Empties the buffer, so that the next check sees only what the return itself records.
  realTime()->flushObjectsToDB();

  struct Case {
    double background;
    bool relaunch;
  };
  module()->appHmwResumed();  // the first return after launch records nothing
  EXPECT_TRUE(bufferedNames().empty());
  // The limit is one minute in the background: 61 s gives a new launch event, 59 s gives only the
  // warning.
  for (const auto& c : std::vector<Case>{{61, true}, {59, false}}) {
    module()->appHmwEnterBack();  // the exit event, flushed to the store at once
    clock_->advance(c.background);
    // Cleared after the exit, so the warning looked for below can only come from this round's
    // return.
    log_.clear();
    module()->appHmwResumed();
    EXPECT_EQ(!bufferedNames().empty(), c.relaunch) << c.background;
    EXPECT_EQ(logged("WARN: last use time duartion less than 1miniture ,will not create launch event"), !c.relaunch);
    if (c.relaunch) {
      // Not a first use any more.
      const auto again = realTime()->findObjectByName("hmw_applaunched");
      EXPECT_NE(again->eventValue.find("A21=N&A45=N&"), std::string::npos) << again->eventValue;
    }
    realTime()->flushObjectsToDB();
  }
  const auto stored = storedNames();
  // Each of the two rounds stores one exit event, whether or not a launch event follows.
  EXPECT_EQ(std::count(stored.begin(), stored.end(), "hmw_appexited"), 2);
}

TEST_F(EventsTest, BeforeAnyStrategyTheExitIsKeptAsTemporaryAndTheLaunchOnlyWhenAsked) {
  module();
  Analytics::getDefualtAnalytics()->setHasLocalDB(false);
  Analytics::getDefualtAnalytics()->setHasSyncServer(false);
  for (bool recordBefore : {false, true}) {
    platform::Error error;
    // Type 41 is emptied first, so the second round does not count the first round's exit event.
    ASSERT_TRUE(AnaSqlitePersistHandler::getDefaultHandler()->deleteObjectsByType(41, &error));
    Analytics::getDefualtAnalytics()->setRecordBeforStrategy(recordBefore);
    module()->appHmwEnterBack();
    module()->recordAppLaunchEvent();
    // Temporary events wait in the record queue, and storedNames sees them only after this flush.
    AnaLocalDataRecordInterface::sharedInstance().flushObjectsToDB();
    std::vector<std::string> expected{"hmw_appexited"};
    if (recordBefore) expected.push_back("hmw_applaunched");
    EXPECT_EQ(storedNames(41), expected) << recordBefore;
  }
  // Once a strategy is known without the module, nothing is kept and the leftovers are cleaned.
  Analytics::getDefualtAnalytics()->setHasSyncServer(true);
  log_.clear();
  module()->appHmwEnterBack();
  EXPECT_TRUE(logged("WARN: server startegy closed event module, will not save"));
  // The loop's last round left two temporary records, an exit and a launch, and this call has to
  // remove them.
  EXPECT_TRUE(module()->cleanInvalidData());
  EXPECT_EQ(storedCount({41}), 0);
  EXPECT_TRUE(module()->getModuleUploadPersistTypes().empty()) << "off: the mixed uploader takes no events";
}

TEST_F(EventsTest, TheStoredEventStrategysLimitsApplyWithinTheirBounds) {
  struct Case {
    int maxSize;
    int realDelay;
    int realMax;
    int expectedPkg;
    int expectedDelay;
    int expectedMax;
  };
  // The first row lies within the bounds and is taken as it is. In the second every value is out
  // of bounds and gives way to a default: 120 to 50, 11 to 1 and 4 to 10.
  for (const auto& c : std::vector<Case>{{60, 2, 20, 60, 2, 20}, {120, 11, 4, 50, 1, 10}}) {
    AnaEventStrategy stored;
    stored.maxSize = c.maxSize;
    stored.realDelay = c.realDelay;
    stored.realMax = c.realMax;
    module();  // registers the kinds
    platform::Error error;
    ASSERT_TRUE(AnaStrategyStore::persist(stored, {"W", "E", "D"}, &error));
    // The limits live in shared objects, so each round starts from fresh ones. The target is set
    // after the processer's reset, and the fetch comes last so that it applies the stored row to
    // the new uploader and handler.
    AnaEventStrategyProcesser::sharedInstance()->resetForTesting();
    AnaEventStrategyProcesser::sharedInstance()->setTarget(module());
    AnaMixDataUploader::resetForTesting();
    AnaRealTimeEventHandler::resetForTesting();
    ASSERT_TRUE(module()->fetchEventStrategyFormDB());
    EXPECT_EQ(AnaMixDataUploader::sharedInstance()->maxPkgSize(), c.expectedPkg) << c.maxSize;
    EXPECT_EQ(realTime()->realEventDuration(), c.expectedDelay);
    EXPECT_EQ(realTime()->realEventMaxCount(), c.expectedMax);
  }
}

TEST_F(EventsTest, UsageReportsCarryTheTimesAndSwitchingRestartsTheMark) {
  enableWithEvents();
  waitForQueue();
  // The clock counts seconds while marks and event times are in milliseconds.
  const int64_t on = static_cast<int64_t>(clock_->wallTime() * 1000);
  EXPECT_EQ(module()->usageMarkForTesting(), on);
  AnaModel::getDefualtAnaModel()->update([&](AnaModelFields& f) {
    f.lastRecordTime = on;
    f.appUseTime = 1000;
    f.appAvaTime = 2000;
  });
  // One hour adds 3,600,000 ms to both stored totals: A41 becomes 3,601,000 and A42 becomes
  // 3,602,000. A43 and A44 are the start and end of that span.
  clock_->advance(3600);
  platform::RunLoop::main().runUntilIdle();
  const auto usage = realTime()->findObjectByName("hmw_useInfoEvent");
  ASSERT_TRUE(usage);
  const int64_t now = on + 3'600'000;
  for (const std::string& item : {"A41=" + std::to_string(3'600'000 + 1000), "A42=" + std::to_string(3'600'000 + 2000),
                                 "A43=" + std::to_string(on), "A44=" + std::to_string(now)}) {
    // The trailing ampersand makes the whole number match; without it a longer number with the
    // same first digits would pass too.
    EXPECT_NE(usage->eventValue.find(item + "&"), std::string::npos) << item << " in " << usage->eventValue;
  }
  // Off and on again: a new mark, so the next report starts from there.
  ASSERT_TRUE(AnalyticsInterface::enableEventRecord(false));
  // Switching off sets the mark to 0, and without a mark there is no span to report.
  EXPECT_EQ(module()->usageMarkForTesting(), 0);
  EXPECT_FALSE(module()->reportAppUsageEvent());
  clock_->advance(10);
  ASSERT_TRUE(AnalyticsInterface::enableEventRecord(true));
  // The new mark is the moment of switching on, 10 s after the report, so the time spent switched
  // off is not counted.
  EXPECT_EQ(module()->usageMarkForTesting(), now + 10'000);
}

TEST_F(EventsTest, TheFacadeChoosesTheVariantByTheModuleAndTheStrategy) {
  module();
  const auto sdk = Analytics::getDefualtAnalytics();
  // With neither a stored strategy nor a server answer known, the facade keeps the event as a
  // temporary one.
  sdk->setHasLocalDB(false);
  sdk->setHasSyncServer(false);
  EXPECT_TRUE(AnalyticsInterface::onDirectUserAction("early", true, 0, 0, platform::Value()));
  AnaLocalDataRecordInterface::sharedInstance().flushObjectsToDB();
  EXPECT_EQ(storedNames(41), std::vector<std::string>{"early"});
  // Now a strategy counts as known while the module is still off, so the same kind of call is
  // refused instead of being kept for later.
  sdk->setHasLocalDB(true);
  EXPECT_FALSE(AnalyticsInterface::onUserAction("closed", true, 0, 0, platform::Value()));
  EXPECT_FALSE(AnalyticsInterface::setImmeidateUploadStartEvent(true)) << "the module is off";
  EXPECT_FALSE(AnalyticsInterface::getMixDataUploader()) << "work type 1 only";
}

}  // namespace
