// Speed runs on a hand-driven clock: the daily run count and its midnight reset, the 100-probe
// limit, the module's trigger and running flag, the stored source, and the harness refusing
// targets off 127.0.0.1.
#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

#include "analytics/ana_local_day.hpp"
#include "analytics/analytics_operation_center.hpp"
#include "analytics/speed/ana_speed_strategy.hpp"
#include "analytics/speed/analytics_speed_module.hpp"
#include "analytics/speed/speed_track_handler.hpp"
#include "analytics/upload/ana_mix_data_uploader.hpp"
#include "tests/analytics/sdk/sdk_test_support.hpp"
#include "tests/analytics/speed/speed_test_support.hpp"

namespace {

// Answers every probe at once without a socket, counting them by kind; a probe may be held until
// released.
class CountingTracker : public AnalyticsNetSpeedTest {
 public:
  // Only IP probes can be held. The wait comes before the lock because waitIfHeld locks the same
  // mutex_, which is not recursive.
  std::shared_ptr<NSIPMonitor> testIPConnection(const NSIPSource& source, platform::Error*) override {
    waitIfHeld();
    std::lock_guard lock(mutex_);
    ++ip;
    auto result = std::make_shared<NSIPMonitor>();
    result->destIp = source.ip;
    result->resultCode = 0;
    return result;
  }
  // Never waits, so a run with domain targets goes on even while the tracker is held. No result
  // code is set, as with the real domain probe.
  std::shared_ptr<NSDomainMonitor> testDomainConnection(const NSDomainSource& source, platform::Error*) override {
    std::lock_guard lock(mutex_);
    ++domain;
    auto result = std::make_shared<NSDomainMonitor>();
    result->destDomain = source.url;
    return result;
  }
  std::shared_ptr<NSHostMonitor> testHostConnection(const NSHostSource&, platform::Error*) override {
    std::lock_guard lock(mutex_);
    ++host;
    return std::make_shared<NSHostMonitor>();
  }
  // Has to be called before the run starts: a probe that is already past waitIfHeld is not stopped
  // any more.
  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  // The flag changes under the lock and the waiting threads are woken after it is given up, so
  // they don't wake only to block on the mutex again. Calling it while nothing is held does no
  // harm, and TearDown relies on that.
  void release() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    changed_.notify_all();
  }
  int total() {
    std::lock_guard lock(mutex_);
    return ip + domain + host;
  }
  // Written under mutex_ by whichever thread probes. The tests read them directly only once the
  // run is over; total() takes the lock.
  int ip = 0, domain = 0, host = 0;

 private:
  void waitIfHeld() {
    std::unique_lock lock(mutex_);
    // The predicate makes an unheld probe pass at once, and sends a thread that wakes without
    // cause back to waiting.
    changed_.wait(lock, [this] { return !held_; });
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
};

// Builds distinct targets on the loopback address: sourceOf(2, 1) gives the ports 1000 and 1001
// and the URL ending in /0. With CountingTracker installed none of them is contacted.
std::shared_ptr<NSSpeedMonitorSource> sourceOf(int ips, int domains, int hosts = 0) {
  auto source = std::make_shared<NSSpeedMonitorSource>();
  for (int i = 0; i < ips; ++i) source->ipList.push_back(NSIPSource::initWithIP("127.0.0.1", 1000 + i));
  for (int i = 0; i < domains; ++i) {
    NSDomainSource domain;
    domain.url = "http://127.0.0.1/" + std::to_string(i);
    source->domainList.push_back(domain);
  }
  for (int i = 0; i < hosts; ++i) {
    NSHostSource host;
    host.host = "http://127.0.0.1";
    host.ip = "127.0.0.1";
    host.port = 80;
    host.url = "/";
    source->hostList.push_back(host);
  }
  return source;
}

class SpeedRun : public sdktest::SdkTest {
 protected:
  // The singletons are reset before the module is registered and the tracker is set, because both
  // would otherwise belong to instances left by an earlier test. The tracker comes last, on the
  // new handler.
  void SetUp() override {
    sdktest::SdkTest::SetUp();
    AnaMixDataUploader::resetForTesting();
    AnalyticsSpeedModule::resetForTesting();
    SpeedTrackHandler::resetForTesting();
    AnalyticsSpeedModule::registerModule();
    AnaLog::setLogLevel(4);
    // Lines can arrive from worker threads while a test counts them, so the sink takes logMutex_
    // before it appends.
    AnaLog::setSinkForTesting([this](std::string_view line) {
      std::lock_guard lock(logMutex_);
      log_.emplace_back(line);
    });
    handler()->setTracker(tracker_);
  }
  void TearDown() override {
    // Releasing comes first: if a test ended early with a probe still held, the wait on the next
    // line would never return.
    tracker_->release();
    // Lets queued runs finish before the base class and the singletons they use are torn down.
    AnalyticsOperationCenter::sharedInstance().opQueue().waitUntilAllOperationsAreFinished();
    sdktest::SdkTest::TearDown();
    SpeedTrackHandler::resetForTesting();
    AnalyticsSpeedModule::resetForTesting();
    AnaMixDataUploader::resetForTesting();
  }
  static std::shared_ptr<SpeedTrackHandler> handler() { return SpeedTrackHandler::getDefaultHandler(); }
  static std::shared_ptr<AnalyticsSpeedModule> module() { return AnalyticsSpeedModule::sharedInstance(); }
  // The SDK enabled with a strategy that switches the speed module on; no source installed yet.
  void enableSpeed() {
    // The stored strategy and the server's answer name the same modules, so the speed module is on
    // from the start and the answer does not switch it off again.
    storeStrategy({1, 2, 3});
    server_.setCommonStrategy(sdktest::commonStrategy({1, 2, 3}));
    enableAndStart();
    ASSERT_TRUE(waitFor([] { return module()->isEnabled(); }));
    // Drains the network queue first and the main loop after it, since finished queries may have
    // posted work there. Otherwise that work could run in the middle of a test that advances the
    // clock.
    AnaNetWorkHandlerQueue::sharedInstance().waitUntilAllOperationsAreFinished();
    platform::RunLoop::main().runUntilIdle();
  }
  // Counts the lines that contain the text, not its occurrences: a line that has it twice still
  // adds 1.
  int logged(std::string_view text) {
    std::lock_guard lock(logMutex_);
    int count = 0;
    for (const auto& line : log_) count += line.find(text) != std::string::npos;
    return count;
  }
  // Empty when no day is stored, which the tests use to tell "nothing counted" from a stored count
  // of 0.
  static std::optional<std::string> storedDay() {
    return platform::UserDefaults::standard().stringForKey(SpeedTrackHandler::kCountDayKey);
  }
  static double storedCount() { return platform::UserDefaults::standard().doubleForKey(SpeedTrackHandler::kCountValueKey); }

  std::shared_ptr<CountingTracker> tracker_ = std::make_shared<CountingTracker>();
  // Guards log_, which the sink fills and logged() reads.
  std::mutex logMutex_;
  std::vector<std::string> log_;
};

TEST_F(SpeedRun, TwoRunsADayThenNoneUntilMidnight) {
  enableSpeed();
  handler()->setSpeedsource(sourceOf(1, 1));
  // Each run makes two probes, one IP and one domain, so the two permitted runs come to the total
  // of 4 checked below.
  handler()->setMaxDaySpeedTrackCount(2);
  const std::string today = ana::localDayText();

  ASSERT_TRUE(handler()->speedTrackCheck());
  // Starting a run is what raises the count and stores it with the day; speedTrackCheck only
  // decides whether a run may start, so the pair is called in this order.
  handler()->startSpeedTest();
  EXPECT_EQ(handler()->daySpeedTrackcount(), 1);
  EXPECT_EQ(storedDay(), today);
  EXPECT_EQ(storedCount(), 1);
  ASSERT_TRUE(handler()->speedTrackCheck());
  handler()->startSpeedTest();
  EXPECT_EQ(handler()->daySpeedTrackcount(), 2);
  // The warning is logged by the run that brings the count to the maximum, not by the check that
  // is refused afterwards.
  EXPECT_EQ(logged("WARN: maxDaySpeedTrackCount reached, will not start speed track again"), 1);
  EXPECT_EQ(tracker_->total(), 4) << "the run that reaches the maximum still probes";
  EXPECT_FALSE(handler()->speedTrackCheck());

  platform::RunLoop::main().runUntilIdle();  // the reset timer is armed on the main loop
  clock_->advance(ana::secondsToNextLocalMidnight() - 1);
  platform::RunLoop::main().runUntilIdle();
  EXPECT_FALSE(handler()->speedTrackCheck()) << "a second before midnight";
  // From one second before midnight to one second past it. The main loop must run after the
  // advance, as the reset timer fires there.
  clock_->advance(2);
  platform::RunLoop::main().runUntilIdle();
  EXPECT_TRUE(handler()->speedTrackCheck()) << "after midnight";
  handler()->startSpeedTest();
  EXPECT_EQ(handler()->daySpeedTrackcount(), 1) << "a new day counts from 1";
  EXPECT_EQ(storedDay(), ana::localDayText());
}

TEST_F(SpeedRun, StoredCountsOfEarlierDaysAreDroppedAndTodaysAreKept) {
  enableSpeed();
  handler()->setSpeedsource(sourceOf(1, 0));
  handler()->setMaxDaySpeedTrackCount(3);
  auto& defaults = platform::UserDefaults::standard();
  // The stored count equals the maximum, so the check would refuse if it looked at the number
  // without comparing the day.
  defaults.setObject(SpeedTrackHandler::kCountDayKey, platform::Value("2000-01-01"));
  defaults.setDouble(SpeedTrackHandler::kCountValueKey, 3);
  EXPECT_TRUE(handler()->speedTrackCheck());
  EXPECT_EQ(handler()->daySpeedTrackcount(), 0);
  EXPECT_FALSE(storedDay()) << "yesterday's count is removed at the first check";

  // A later process started on a day whose stored count already is the maximum runs nothing that
  // day, and runs again from the next.
  SpeedTrackHandler::resetForTesting();
  // The reset dropped the handler together with its tracker, source and maximum, so all three are
  // set again, as a new process would do.
  handler()->setTracker(tracker_);
  handler()->setSpeedsource(sourceOf(1, 0));
  handler()->setMaxDaySpeedTrackCount(3);
  // Today's date with a full count, written straight to the defaults: this handler has made no run
  // itself and knows the count only from there.
  defaults.setObject(SpeedTrackHandler::kCountDayKey, platform::Value(ana::localDayText()));
  defaults.setDouble(SpeedTrackHandler::kCountValueKey, 3);
  EXPECT_FALSE(handler()->speedTrackCheck());
  clock_->advance(ana::secondsToNextLocalMidnight() + 1);
  platform::RunLoop::main().runUntilIdle();
  EXPECT_TRUE(handler()->speedTrackCheck()) << "past midnight, though no run of its own armed the reset";
}

TEST_F(SpeedRun, WithoutAMaximumNothingIsCountedOrStored) {
  enableSpeed();
  // No maximum is set, so all three runs pass the check and the count stays at 0 without a day
  // being stored.
  handler()->setSpeedsource(sourceOf(1, 1));
  for (int run = 0; run < 3; ++run) {
    ASSERT_TRUE(handler()->speedTrackCheck());
    handler()->startSpeedTest();
  }
  EXPECT_EQ(handler()->daySpeedTrackcount(), 0);
  EXPECT_FALSE(storedDay());
}

TEST_F(SpeedRun, ARunMakesAtMostOneHundredProbesInListOrder) {
  enableSpeed();
  // 125 targets: the 60 IP targets use up 60 of the 100 probes and the first 40 domains the rest,
  // so 20 domains and all 5 hosts are left out.
  handler()->setSpeedsource(sourceOf(60, 60, 5));
  handler()->startSpeedTest();
  EXPECT_EQ(tracker_->ip, 60);
  EXPECT_EQ(tracker_->domain, 40);
  EXPECT_EQ(tracker_->host, 0);
  EXPECT_EQ(logged("WARN: reach max speed test count 100, will stop"), 1);
}

TEST_F(SpeedRun, ChecksNeedTheModuleANetworkAndIpOrDomainTargets) {
  handler()->setSpeedsource(sourceOf(1, 0));
  EXPECT_FALSE(handler()->speedTrackCheck()) << "module off";
  enableSpeed();
  // A source is present but holds only host targets, which the check treats like no source at all,
  // with the same log line.
  handler()->setSpeedsource(sourceOf(0, 0, 3));
  EXPECT_FALSE(handler()->speedTrackCheck()) << "host targets alone";
  EXPECT_GE(logged("ERROR: no speed source"), 1);
  handler()->setSpeedsource(sourceOf(0, 1));
  // The source now has a domain and the module is on, so the forced network status is the only
  // thing left that can refuse the check.
  platform::NetworkReachability::setForcedStatus(platform::NotReachable);
  EXPECT_FALSE(handler()->speedTrackCheck());
  EXPECT_GE(logged("ERROR: speed track check:net work not avaliable"), 1);
  platform::NetworkReachability::setForcedStatus(platform::ReachableViaWiFi);
  EXPECT_TRUE(handler()->speedTrackCheck());
}

TEST_F(SpeedRun, OneRunAtATimeAndNoneWhileTheModuleIsOff) {
  EXPECT_FALSE(module()->executeFunction()) << "module off";
  enableSpeed();
  // True means that the trigger was accepted, not that anything was probed: the check refused for
  // want of a source, so the running flag is not left set.
  EXPECT_TRUE(module()->executeFunction()) << "idle, though the check refuses (no source)";
  EXPECT_FALSE(module()->isRunning());

  handler()->setSpeedsource(sourceOf(2, 0));
  // Without the hold the run could finish before isRunning is read, and the second trigger would
  // then be accepted as a new run.
  tracker_->hold();
  EXPECT_TRUE(module()->executeFunction());
  EXPECT_TRUE(module()->isRunning());
  EXPECT_FALSE(module()->executeFunction()) << "a run is queued or running";
  tracker_->release();
  // The running flag is cleared by the run itself, so it may be read only after the queue has
  // emptied.
  AnalyticsOperationCenter::sharedInstance().opQueue().waitUntilAllOperationsAreFinished();
  EXPECT_FALSE(module()->isRunning());
  // Two probes for two targets: the trigger refused during the run did not queue a second one for
  // later.
  EXPECT_EQ(tracker_->ip, 2);

  EXPECT_EQ(module()->getModuleUploadPersistTypes(), (std::vector<int>{0, 1}));
  AnalyticsInterface::enableSpeedTrack(false);
  EXPECT_FALSE(module()->isEnabled());
  // A module that is off offers no record types for upload.
  EXPECT_TRUE(module()->getModuleUploadPersistTypes().empty());
  EXPECT_FALSE(module()->executeFunction());
}

TEST_F(SpeedRun, TwoStoredSourcesAreBothDroppedAndTheModuleAsksForOne) {
  AnalyticsSpeedModule::sharedInstance();  // its record kinds
  const auto store = AnaSqlitePersistHandler::getDefaultHandler();
  platform::Error error;
  // The sources differ in size, one and two IP targets. With no way to tell which of them is
  // valid, the start removes both and leaves the handler without a source.
  ASSERT_TRUE(store->saveObject(*sourceOf(1, 0), &error));
  ASSERT_TRUE(store->saveObject(*sourceOf(2, 0), &error));
  enableSpeed();
  EXPECT_FALSE(handler()->speedsource());
  EXPECT_EQ(store->getObjectCountOfType(AnaPersistTypeSpeedMonitorSource, &error), 0);
  EXPECT_GE(logged("ERROR: got more than one SpeedStrategy record, now clean all"), 1);
  // The common strategy lists the speed module and no source is held any more, so the module has
  // to ask the server for one.
  EXPECT_TRUE(module()->needStrategy());

  // A reply's source is installed and stored as the one record; the next process finds it.
  ASSERT_TRUE(AnaSpeedStrategyProcesser::sharedInstance()->processStrategy(sourceOf(3, 1)));
  // The second source replaces the first in the store too: one record remains, and the 4 IP
  // targets read back below are those of the later reply.
  ASSERT_TRUE(AnaSpeedStrategyProcesser::sharedInstance()->processStrategy(sourceOf(4, 1)));
  EXPECT_EQ(store->getObjectCountOfType(AnaPersistTypeSpeedMonitorSource, &error), 1);
  SpeedTrackHandler::resetForTesting();
  // Loads the stored record into the new handler, which the reset left without a source.
  module()->fetchSpeedStrategyFormDB();
  ASSERT_TRUE(handler()->speedsource());
  EXPECT_EQ(handler()->speedsource()->ipList.size(), 4u);
}

TEST_F(SpeedRun, DirectTestsSkipMalformedTargetsAndRefuseAnEmptyList) {
  // Each entry breaks the form in another way: no port, port 0, and a number in place of a text.
  // Each is logged and skipped, and the call as a whole still returns true.
  EXPECT_TRUE(handler()->testSpeedIp(platform::Value::array({"127.0.0.1", "127.0.0.1:0", 5})));
  EXPECT_EQ(logged("ERROR: parameter is not valid,shoudl be ip:port but is 127.0.0.1"), 1);
  EXPECT_EQ(logged("ERROR: parameter is not valid,port must > 0 but is 0 127.0.0.1:0"), 1);
  EXPECT_EQ(logged("ERROR: parameter is not a string of 5"), 1);
  EXPECT_TRUE(handler()->testSpeedHost(platform::Value::array({"http://127.0.0.1;127.0.0.1;80"})));
  EXPECT_EQ(logged("ERROR: parameter is not valid,shoudl be host:ip:port:url but is"), 1);
  // Writes results still waiting in memory to the database, so that a count of 0 can't merely mean
  // that they were not stored yet.
  AnaLocalDataRecordInterface::sharedInstance().flushObjectsToDB();
  platform::Error error;
  EXPECT_EQ(AnaSqlitePersistHandler::getDefaultHandler()->getObjectCountOfTypes({0, 1, 5}, &error), 0)
      << "nothing was probed";
  // An empty list is refused as a whole, unlike a list whose entries all turn out to be malformed.
  EXPECT_FALSE(AnalyticsInterface::testSpeedDomain(platform::Value::array()));
  EXPECT_EQ(logged("ERROR: No domainList"), 1);
}

// The mixed strategy query (204) of a strategy whose module entries name no upload URL goes where
// the mixed upload goes (here the host's server), and the speed targets of its reply (304
// holding 303) are installed.
TEST_F(SpeedRun, TheMixedStrategyReplyInstallsTheTargets) {
  storeStrategy({1, 2, 3});
  strategy::SpeedMonitorSource targets;
  targets.ipList.push_back({{}, "127.0.0.1", 9, 0});
  // The entry for 303 starts empty and is filled on the next line, where structToBytes writes the
  // encoded targets into the map's own vector. The map is then encoded in turn, so the reply is
  // nested two levels deep.
  std::map<int, std::vector<char>> entries{{303, {}}};
  analyticsrul::structToBytes(targets, entries[303]);
  common::OutStream mixed;
  mixed.write(entries, 0);
  AnaUploadReply reply;
  reply.cmd = 304;
  const auto bytes = mixed.release();
  reply.body = platform::Data(bytes.begin(), bytes.end());
  // Set before the SDK starts, so whenever the mixed query goes out its answer is already in
  // place.
  server_.setReply(204, reply);
  enableSpeed();
  // The query is made for a registered module, so module 1 is registered before it is executed.
  ASSERT_TRUE(AnaMixStrategyQueryHandler::sharedInstance()->registModule(sdk()->getModuleByKey(1)));
  ASSERT_TRUE(AnaMixStrategyQueryHandler::sharedInstance()->executeQuery(2));
  // The answer is handled on the network queue, so the handler's source may be read only after
  // that queue has emptied.
  AnaNetWorkHandlerQueue::sharedInstance().waitUntilAllOperationsAreFinished();
  EXPECT_EQ(server_.count(204), 1u);
  ASSERT_TRUE(handler()->speedsource());
  ASSERT_EQ(handler()->speedsource()->ipList.size(), 1u);
  EXPECT_EQ(handler()->speedsource()->ipList[0].port, 9);
}

TEST_F(SpeedRun, TheHarnessRefusesTargetsOffLoopbackWithoutDiallingThem) {
  enableSpeed();
  auto guard = std::make_shared<speedtest::LoopbackOnlyTracker>();
  // Refusals are the expected outcome here, so they must not fail the test as they otherwise
  // would.
  guard->setFailOnRefusal(false);
  // The guard takes the place of tracker_, so the counts of CountingTracker say nothing in this
  // test.
  handler()->setTracker(guard);
  auto source = std::make_shared<NSSpeedMonitorSource>();
  source->ipList.push_back(NSIPSource::initWithIP("10.1.2.3", 80));
  NSDomainSource domain;
  domain.url = "http://192.0.2.7/page";
  source->domainList.push_back(domain);
  handler()->setSpeedsource(source);
  handler()->startSpeedTest();
  // The guard records the bare host of each target, taken out of the URL for the domain one. The
  // order is that of the run, IP targets before domains.
  EXPECT_EQ(guard->refused(), (std::vector<std::string>{"10.1.2.3", "192.0.2.7"}));
  EXPECT_EQ(guard->probed(), 0);
}

}  // namespace
