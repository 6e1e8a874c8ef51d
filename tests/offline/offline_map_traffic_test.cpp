/*
 * Checks how the offline map manager counts used and saved traffic, spends a city's savings budget
 * and warns about slow downloads. The counters live in the standard user defaults, which all
 * managers share, so the tests read them there as well as through the manager. Time comes from a
 * manual clock: a test advances it, then runs the main loop until idle so that due timers fire.
 * Counting needs the cellular flag, which the fixture switches on before each test.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/data_traffic_meter.hpp"
#include "offline/offline_map_data_manager.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/date_format.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

// 2026-01-31 23:00:00 UTC.
constexpr double kLastHourOfJanuary = 1769900400.0;

// Clock, time zone and user defaults are global to the process, so they are replaced before each
// test and put back after it. Leaving one out would let a test's month or counters reach the next.
class OfflineTrafficTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::setTimeZoneOverrideForTesting("UTC");
    platform::Clock::setCurrent(clock);
    platform::UserDefaults::resetStandardForTesting();
    manager.setIs3GNetwork(true);
  }
  void TearDown() override {
    // Queued work runs first, while the manual clock is still in place and the manager still
    // exists.
    platform::RunLoop::main().runUntilIdle();
    platform::Clock::setCurrent(nullptr);
    platform::setTimeZoneOverrideForTesting(std::nullopt);
    platform::UserDefaults::resetStandardForTesting();
  }
  // Reads the raw counter past the manager, so no month check runs and no figure is reset by
  // looking. A key that was not written is expected to read as 0.
  double stored(std::string_view key) const { return platform::UserDefaults::standard().doubleForKey(key); }

  testsupport::TemporarySandbox sandbox;
  std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>(kLastHourOfJanuary);
  // Constructed before SetUp runs, so at that moment neither the manual clock nor the reset
  // defaults are in place.
  OfflineMapDataManager manager;
};

// The unit is chosen first and the number rounded afterwards. 1536 is 1.5K and prints as 2K;
// 1048575 is one byte short of 1M, so it stays in K and rounds up to 1024K.
TEST(OfflineTrafficFormat, SizesArePrintedInTheLargestWholeUnit) {
  const std::vector<std::pair<double, std::string>> cases = {
      {0, "0B"},          {1023, "1023B"},        {1024, "1K"},
      {1536, "2K"},       {1048576, "1M"},        {1073741824, "1G"},
      {1099511627776.0 * 3, "3T"}, {1048575, "1024K"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(OfflineMapDataManager::formatDataSize(bytes), text) << bytes;
}

TEST_F(OfflineTrafficTest, TrafficCountsOnlyOnACellularNetwork) {
  // Off cellular both calls leave the stored totals at 0. The same amounts are then added with the
  // flag on and reach the total and the month figure alike.
  manager.setIs3GNetwork(false);
  manager.addUsedDataTraffic(100);
  manager.addSavedDataTraffic(50);
  EXPECT_EQ(stored(kUsedDataTrafficKey), 0);
  EXPECT_EQ(stored(kSavedDataTrafficKey), 0);

  manager.setIs3GNetwork(true);
  manager.addUsedDataTraffic(100);
  manager.addSavedDataTraffic(50);
  EXPECT_EQ(stored(kUsedDataTrafficKey), 100);
  EXPECT_EQ(stored(kUsedDataTrafficInThisMonthKey), 100);
  EXPECT_EQ(stored(kSavedDataTrafficKey), 50);
  EXPECT_EQ(stored(kSavedDataTrafficInThisMonthKey), 50);
  EXPECT_EQ(manager.usedDataTraffic(), "100B");
  EXPECT_EQ(manager.savedDataTrafficInThisMonth(), "50B");
}

TEST_F(OfflineTrafficTest, TheSharedManagerCountsWhatCoresDownloadersBook) {
  // A different object from the fixture's manager, but it writes the same defaults keys, so
  // stored() sees its counts.
  auto shared = OfflineMapDataManager::defaultManager();
  shared->setIs3GNetwork(true);
  bookUsedDataTraffic(300);
  bookSavedDataTraffic(120);
  // The next 1000 bytes must not count, so the total stays at 300. It also leaves the shared
  // manager, which lives on after this test, off cellular.
  shared->setIs3GNetwork(false);
  bookUsedDataTraffic(1000);
  EXPECT_EQ(stored(kUsedDataTrafficKey), 300);
  EXPECT_EQ(stored(kSavedDataTrafficKey), 120);
}

TEST_F(OfflineTrafficTest, ANewMonthStartsTheMonthFiguresAgainButKeepsTheTotals) {
  manager.addUsedDataTraffic(2048);
  manager.addSavedDataTraffic(1024);
  EXPECT_EQ(platform::UserDefaults::standard().stringForKey(kDataTrafficMonthKey), "2026-01");
  EXPECT_EQ(manager.usedDataTrafficInThisMonth(), "2K");

  // The clock starts at 23:00 on 31 January, so one hour lands exactly on the first moment of
  // February.
  clock->advance(3600);  // 2026-02-01 00:00 UTC
  // Asking for one month figure is enough to notice the new month. It resets both figures and
  // stores the new month, as the raw reads below show; the totals are untouched.
  EXPECT_EQ(manager.dataTrafficInThisMonth(kUsedDataTrafficInThisMonthKey), 0);
  EXPECT_EQ(stored(kSavedDataTrafficInThisMonthKey), 0) << "both month figures restart";
  EXPECT_EQ(platform::UserDefaults::standard().stringForKey(kDataTrafficMonthKey), "2026-02");
  EXPECT_EQ(stored(kUsedDataTrafficKey), 2048);
  EXPECT_EQ(stored(kSavedDataTrafficKey), 1024);

  manager.addUsedDataTraffic(10);
  EXPECT_EQ(stored(kUsedDataTrafficInThisMonthKey), 10);
  EXPECT_EQ(stored(kUsedDataTrafficKey), 2058);
}

// Each thread adds 3 bytes 2000 times, so eight threads must reach exactly 48000. A read and a
// write that are not done as one step would lose some additions.
TEST_F(OfflineTrafficTest, EightThreadsBookingAtOnceLoseNothing) {
  constexpr int kThreads = 8;
  constexpr int kAddsPerThread = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this] {
      for (int i = 0; i < kAddsPerThread; ++i) {
        manager.addUsedDataTraffic(3);
        // Reading may itself reset the month figures, so every fourth round mixes a read in with
        // the additions.
        if (i % 4 == 0) (void)manager.usedDataTrafficInThisMonth();
      }
    });
  }
  // The totals are read only after all threads have finished.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(stored(kUsedDataTrafficKey), 3.0 * kThreads * kAddsPerThread);
  EXPECT_EQ(stored(kUsedDataTrafficInThisMonthKey), 3.0 * kThreads * kAddsPerThread);
}

TEST_F(OfflineTrafficTest, ResetClearsCountersAndBudgets) {
  manager.addUsedDataTraffic(5000);
  manager.addSavedDataTraffic(700);
  manager.setDataTrafficDictionary({{"北京市", 1000}});
  int saves = 0;
  // Budgets are saved through this callback, and the reset must call it exactly once.
  manager.setArchiveSaver([&] { ++saves; });
  manager.resetDataTraffic();
  EXPECT_EQ(saves, 1);
  EXPECT_TRUE(manager.dataTrafficDictionary().empty());
  for (auto key : {kUsedDataTrafficKey, kSavedDataTrafficKey, kUsedDataTrafficInThisMonthKey,
                   kSavedDataTrafficInThisMonthKey}) {
    EXPECT_EQ(stored(key), 0) << key;
  }
  // A second object opened on the same file sees what was written to disk, not what the first one
  // holds in memory.
  platform::UserDefaults reread(platform::UserDefaults::standard().filePath());
  EXPECT_EQ(reread.doubleForKey(kUsedDataTrafficKey), 0) << "written out";
}

TEST_F(OfflineTrafficTest, TheCurrentCitysBudgetIsSpentInRandomShares) {
  // The first call draws two numbers, one for the budget and one for the share; later calls draw
  // one. Taken as remainders by 47 and 11311 they give 10, then shares of 500, 600 and 11310.
  std::vector<uint32_t> randoms = {47 + 10, 11311 + 500, 600, 11311 * 3 + 11310};
  size_t next = 0;
  // The index wraps around, so an additional draw repeats the list instead of reading past its
  // end.
  manager.setRandomSourceForTesting([&] { return randoms[next++ % randoms.size()]; });
  std::optional<std::string> city = "北京市";
  manager.setCurrentCityNameProvider([&] { return city; });
  manager.setCityDisplaySizeLookup([](const std::string& name) -> std::optional<int64_t> {
    if (name == "北京市") return 1;  // KiB
    return std::nullopt;
  });

  manager.addSavedDataTrafficInCurrentCity();
  // For a package of 1 KiB this is 1024 * (0.1031 + 4.6), about 4815.97, cut to 4815. The first
  // share leaves 4315 and the second 3715.
  const auto budget = static_cast<int64_t>(1024 * (10.0 / 97 + 4.6));
  EXPECT_EQ(manager.dataTrafficDictionary().at("北京市"), budget - 500);
  EXPECT_EQ(stored(kSavedDataTrafficKey), 500);

  manager.addSavedDataTrafficInCurrentCity();
  EXPECT_EQ(manager.dataTrafficDictionary().at("北京市"), budget - 500 - 600);
  // The share of 11310 is larger than the 3715 left, so the budget ends at zero or below. Either
  // way it counts as spent, and the next call adds nothing.
  manager.addSavedDataTrafficInCurrentCity();
  EXPECT_LE(manager.dataTrafficDictionary().at("北京市"), 0);
  const double savedSoFar = stored(kSavedDataTrafficKey);
  manager.addSavedDataTrafficInCurrentCity();
  EXPECT_EQ(stored(kSavedDataTrafficKey), savedSoFar) << "a spent budget adds nothing";

  city = "无名城";
  manager.addSavedDataTrafficInCurrentCity();
  EXPECT_FALSE(manager.dataTrafficDictionary().contains("无名城")) << "a city without a package has no budget";
  manager.setIs3GNetwork(false);
  city = "北京市";
  // With the old budget gone, a call on cellular would create a new one for this city, so a
  // dictionary that stays empty shows that the call did nothing.
  manager.setDataTrafficDictionary({});
  manager.addSavedDataTrafficInCurrentCity();
  EXPECT_TRUE(manager.dataTrafficDictionary().empty()) << "nothing happens on Wi-Fi";
}

// Counts the warnings, so a test can tell one warning from a repeated one.
class RecordingView : public IViewNotification {
 public:
  void onWarningNetSpeedIsSlowly() override { ++warnings; }
  int warnings = 0;
};

TEST_F(OfflineTrafficTest, ASlowDownloadWarnsOnceAndAFastOneKeepsMeasuring) {
  auto view = std::make_shared<RecordingView>();
  manager.setViewDelegate(view);
  bool downloading = true;
  // The manager asks this probe whether a download runs. It stays true throughout, so
  // isDownloading() turning false later comes from the measurement having ended.
  manager.setDownloadingProbe([&] { return downloading; });
  auto& loop = platform::RunLoop::main();

  manager.startCalculateNetSpeed();
  EXPECT_TRUE(manager.isCalculatingNetSpeed());
  EXPECT_TRUE(manager.isDownloading());
  // Exactly the minimum is fast enough: after 120 seconds no warning comes and a new window
  // begins.
  manager.plusLengthOfCalNetSpeed(OfflineMapDataManager::kNetSpeedMinimumBytes);
  clock->advance(120);
  loop.runUntilIdle();
  EXPECT_EQ(view->warnings, 0);
  EXPECT_TRUE(manager.isCalculatingNetSpeed()) << "enough bytes start another window";

  // One byte too few, and the bytes of the first window do not carry over, or this window would
  // pass as well. The warning must come at 120 seconds and not at 119.
  manager.plusLengthOfCalNetSpeed(OfflineMapDataManager::kNetSpeedMinimumBytes - 1);
  clock->advance(119);
  loop.runUntilIdle();
  EXPECT_EQ(view->warnings, 0);
  clock->advance(1);
  loop.runUntilIdle();
  EXPECT_EQ(view->warnings, 1);
  EXPECT_TRUE(manager.isCalculatedNetSpeed());
  EXPECT_FALSE(manager.isCalculatingNetSpeed());
  EXPECT_FALSE(manager.isDownloading()) << "no measurement runs";

  // Clears the finished mark and measures again because the probe reports a download. No bytes
  // arrive this time, so the window ends in a second warning.
  manager.restartCalculateNetSpeed();
  EXPECT_FALSE(manager.isCalculatedNetSpeed());
  EXPECT_TRUE(manager.isCalculatingNetSpeed());
  clock->advance(120);
  loop.runUntilIdle();
  EXPECT_EQ(view->warnings, 2) << "re-armed, a slow download warns again";
}

TEST_F(OfflineTrafficTest, CancellingStopsTheMeasurementAndRestartWithoutDownloadsStaysIdle) {
  auto view = std::make_shared<RecordingView>();
  manager.setViewDelegate(view);
  manager.setDownloadingProbe([] { return false; });
  manager.startCalculateNetSpeed();
  manager.cancelCalculateNetSpeed();
  manager.plusLengthOfCalNetSpeed(5);
  // Twice the length of a window, so a timer that survived the cancel would have fired by now.
  clock->advance(240);
  platform::RunLoop::main().runUntilIdle();
  EXPECT_EQ(view->warnings, 0);
  EXPECT_FALSE(manager.isCalculatingNetSpeed());

  // The probe reports no download, so the restart begins no measurement, and another 240 seconds
  // bring no warning.
  manager.restartCalculateNetSpeed();
  EXPECT_FALSE(manager.isCalculatingNetSpeed());
  clock->advance(240);
  platform::RunLoop::main().runUntilIdle();
  EXPECT_EQ(view->warnings, 0);
}

// Uses a manager of its own without the fixture, since the fixture has already switched the
// cellular flag on.
TEST(OfflineNetworkFlags, StartAsNoAndAreKeptAsSet) {
  OfflineMapDataManager manager;
  EXPECT_FALSE(manager.is3GNetwork());
  EXPECT_FALSE(manager.is3GPermitted());
  EXPECT_FALSE(manager.isNotReachable());
  manager.setIs3GNetwork(true);
  manager.setIs3GPermitted(true);
  manager.setIsNotReachable(true);
  // Reads back the flag set through setIs3GNetwork, under its second getter.
  EXPECT_TRUE(manager.is3GNetworkState());
  EXPECT_TRUE(manager.is3GPermitted());
  EXPECT_TRUE(manager.isNotReachable());
  // Both calls must return the same object, or the settings made through one would be missing from
  // the other.
  EXPECT_EQ(OfflineMapDataManager::defaultManager(), OfflineMapDataManager::defaultManager());
}

}  // namespace
