// The crash store: merging a repeated crash, the bound of 20 reports, which reports are due,
// excluded images, and how much one upload takes.
#include "analytics/net/ana_wire_settings.hpp"
#include "platform/foundation/settings.hpp"
#include "tests/analytics/crash/crash_test_support.hpp"

namespace {

using crashtest::CrashTest;

// Two crashes that differ only in time count as the same crash in these tests, while a different
// type makes a separate report. The image names matter for the exclusion test, which excludes
// libc.so.6.
CrashReportData crash(int64_t time, const std::string& type = "SIGSEGV", const std::string& addresses = "1234") {
  CrashReportData data;
  data.time = time;
  data.type = type;
  data.error = "SEGV_MAPERR";
  data.addresses = addresses;
  data.crashStackShortNames = {"app", "libc.so.6"};
  data.crashlog = "Handler:Sig Handler\n";
  return data;
}

// Puts a report straight into the record store, past saveCrashData with its merging and exclusion,
// so a test can choose time and count freely. A count of 0 stands for a report not yet uploaded, 1
// for an uploaded one, and 2 or more for one that was repeated after its upload. logBytes sets the
// size of the attached log for the byte limit test.
std::shared_ptr<NSExpUpload> storedReport(int64_t time, int count, size_t logBytes = 10) {
  auto report = std::make_shared<NSExpUpload>();
  report->setTime(time);
  report->cashTime = time;
  report->setCount(count);
  // The time also feeds the md5, which keeps reports stored with different times apart.
  report->setMd5(time);
  report->exceptionType = "stored";
  report->attachmentList.push_back(
      {kCrashAttachmentType, kCrashLogFileName, platform::Data(logBytes, static_cast<uint8_t>('x'))});
  platform::Error error;
  EXPECT_TRUE(AnaSqlitePersistHandler::getDefaultHandler()->saveObject(*report, &error)) << error.description;
  return report;
}

class CrashStoreTest : public CrashTest {
 protected:
  // Bound when the fixture is constructed, before SetUp calls CrashHandler::resetForTesting, so
  // the tests depend on that reset keeping the same object alive.
  CrashHandler& store = CrashHandler::sharedInstance();
  // Times are in milliseconds: one second into today, and below it one hour before today began.
  // Tests add or subtract small amounts to order reports without leaving the day.
  const int64_t today = CrashHandler::getTimeOfTodayStart() + 1000;
  const int64_t yesterday = CrashHandler::getTimeOfTodayStart() - 3600 * 1000;
};

TEST_F(CrashStoreTest, ARepeatedCrashMergesIntoItsReportAndKeepsItsTimes) {
  ASSERT_TRUE(store.saveCrashData(crash(today)));
  auto reports = storedReports();
  ASSERT_EQ(reports.size(), 1u);
  ASSERT_TRUE(store.doUploadPostProcess(reports));  // uploaded: count 1
  ASSERT_TRUE(store.saveCrashData(crash(today + 1)));
  ASSERT_TRUE(store.saveCrashData(crash(today + 2)));
  reports = storedReports();
  ASSERT_EQ(reports.size(), 1u);
  // The upload leaves the count at 1 and each of the two repeats adds one, giving 3. The time is
  // that of the latest repeat, while the times attachment keeps all three.
  EXPECT_EQ(reports.front()->count(), 3);
  EXPECT_EQ(reports.front()->time(), today + 2);
  EXPECT_EQ(attachmentText(*reports.front(), kCrashTimesFileName),
            std::to_string(today) + ";" + std::to_string(today + 1) + ";" + std::to_string(today + 2));
  // Another crash is another report.
  ASSERT_TRUE(store.saveCrashData(crash(today + 3, "SIGBUS")));
  EXPECT_EQ(storedReports().size(), 2u);
}

TEST_F(CrashStoreTest, WithoutMergingEveryCrashIsAReport) {
  // The switch sits on the reporter but governs what the store does on a save; with merging on,
  // the second crash would fold into the first.
  CrashReporter::sharedInstance().setExpMergeUpload(false);
  ASSERT_TRUE(store.saveCrashData(crash(today)));
  ASSERT_TRUE(store.saveCrashData(crash(today + 1)));
  EXPECT_EQ(storedReports().size(), 2u);
}

TEST_F(CrashStoreTest, ASaveKeepsAtMostTwentyReports) {
  // These 25 and the crash saved next make 26, so six must go to get down to 20. The helper
  // storedReports reads up to 100, so the 20 found below is not a limit of the query.
  for (int i = 0; i < 25; ++i) storedReport(today + i, 0);
  ASSERT_TRUE(store.saveCrashData(crash(today + 100)));
  const auto reports = storedReports();
  ASSERT_EQ(reports.size(), 20u);
  // The oldest went; the new one is there.
  EXPECT_TRUE(std::any_of(reports.begin(), reports.end(), [&](const auto& r) { return r->time() == today + 100; }));
  EXPECT_FALSE(std::any_of(reports.begin(), reports.end(), [&](const auto& r) { return r->time() == today; }));
}

TEST_F(CrashStoreTest, TheDueReportsAreTheNewOnesThenTheOnesRepeatedBeforeToday) {
  storedReport(today, 0);
  storedReport(today + 1, 0);
  for (int i = 0; i < 5; ++i) storedReport(yesterday - i, 2);
  storedReport(yesterday - 100, 1);  // uploaded yesterday: stale, not due
  // Eight reports are stored and the limit is 3: the two with count 0 come first, newest first,
  // and the one place left goes to the latest of yesterday's five repeated ones. Removing the
  // stale report leaves seven.
  const auto due = store.getCrashedNeedUpload(3);
  ASSERT_EQ(due.size(), 3u);
  EXPECT_EQ(due[0]->time(), today + 1);
  EXPECT_EQ(due[1]->time(), today);
  EXPECT_EQ(due[2]->time(), yesterday);
  EXPECT_TRUE(store.expExist());
  // The stale one was cleaned on the way.
  EXPECT_EQ(storedReports().size(), 7u);
}

TEST_F(CrashStoreTest, AnExcludedImageKeepsTheCrashOutUnlessToldToSaveIt) {
  // After a version change an old crash is not reported, so without this the last expectation of
  // the test could not hold.
  rememberThisVersion();
  store.setExcludeShortNames({"libc.so.6"});
  EXPECT_FALSE(store.saveCrashData(crash(today)));
  EXPECT_TRUE(storedReports().empty());
  store.setExcludeSave(true);
  EXPECT_TRUE(store.saveCrashData(crash(today)));
  EXPECT_EQ(storedReports().size(), 1u);
  // An excluded crash that is saved anyway is stored but does not count as a last crash to report;
  // the SIGILL crash saved without exclusions does.
  EXPECT_FALSE(store.hasLastCrashNeedReport());
  store.setExcludeShortNames({});
  ASSERT_TRUE(store.saveCrashData(crash(today + 5, "SIGILL")));
  EXPECT_TRUE(store.hasLastCrashNeedReport());
}

TEST_F(CrashStoreTest, OneUploadTakesAtMostTenReportsAndStopsBeforeTheByteLimit) {
  CrashReporter& reporter = CrashReporter::sharedInstance();
  reporter.setWifiProviderForTesting([] { return true; });
  struct Case {
    const char* name;
    // One log size for each stored report, the newest report first.
    std::vector<size_t> logBytes;
    size_t expected;
  };
  // Twelve small logs run into the cap of ten reports. With 12000 bytes each, two logs (24000) fit
  // and a third (36000) would not. A first report that is over the limit by itself still goes,
  // alone, so it cannot block the uploads after it.
  const Case cases[] = {
      {"twelve small ones", std::vector<size_t>(12, 100), 10},
      {"large ones", std::vector<size_t>(12, 12000), 2},
      {"a first one over the limit", {40000, 100, 100}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reporter.cleanCrashRecord();
    // Times fall as i grows, so the package, which takes the newest first, meets the sizes in the
    // order the case lists them.
    for (size_t i = 0; i < c.logBytes.size(); ++i) storedReport(today + 1000 - static_cast<int64_t>(i), 0, c.logBytes[i]);
    const auto request = reporter.getUploadPkg(CrashReporter::kUploadByteLimit, false);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->cmd, 206);
    const auto body = std::dynamic_pointer_cast<NSExceptionUploadPackage>(request->sBuffer);
    ASSERT_TRUE(body);
    EXPECT_EQ(body->list.size(), c.expected);
    EXPECT_EQ(body->list.front()->time(), today + 1000);  // newest first
  }
  // The three reports of the last case are still stored, since building a package does not take
  // them out. With a limit of 0 the 40000-byte log no longer shuts out the other two.
  reporter.setWifiProviderForTesting([] { return false; });
  EXPECT_EQ(std::dynamic_pointer_cast<NSExceptionUploadPackage>(reporter.getUploadPkg(0, false)->sBuffer)->list.size(),
            3u);
}

// The host's pull of crash reports with the clean flag settles them only once the bytes exist: a
// package the envelope cannot wrap (here a body key the cipher refuses) leaves them due.
TEST_F(CrashStoreTest, APackageTheEnvelopeCannotWrapLeavesTheReportsDue) {
  CrashReporter& reporter = CrashReporter::sharedInstance();
  // With merging on, a settled report may stay in the store with its count at 1; with it off,
  // settling removes it.
  reporter.setExpMergeUpload(false);
  storedReport(yesterday, 0);
  storedReport(today, 0);
  platform::Settings::shared().setOverrideForTesting(kAnalyticsBodyKeySetting, platform::Value(std::string("short")));
  platform::Error error;
  EXPECT_FALSE(reporter.getUploadData(true, &error));
  EXPECT_EQ(error.code, 8);
  // With the override gone, the same call below can wrap the package and only then settles both
  // reports.
  platform::Settings::shared().clearOverridesForTesting();
  EXPECT_EQ(reporter.getCrashToUpload().size(), 2u);
  platform::Error none;
  ASSERT_TRUE(reporter.getUploadData(true, &none));
  EXPECT_TRUE(reporter.getCrashToUpload().empty()) << "settled with the bytes handed out";
}

// The device memo: six pieces joined by "_", with the model's values in their slots and empty
// slots for what the model never holds (processor type, resolution).
TEST_F(CrashStoreTest, TheMemoPutsEachModelValueInItsSlot) {
  AnaModel::getDefualtAnaModel()->update([](AnaModelFields& f) {
    f.osVer = "7.0(x)";
    f.osVerFloat = 7.0f;
    f.channel_id = "ch";
    f.gatewayIP = "gw";
    // A missing value leaves its slot empty, whereas the ramSize of 0 below is written as "0".
    f.imsi = std::nullopt;
    f.openudid = "ou";
    f.macadd = std::nullopt;
    f.hardwareModel = "hm";
    f.ramSize = 0;
    f.romSize = 32;
    f.apn = "WiFi";
    f.country = "CN";
    f.language = "zh";
  });
  // Each piece after the first begins with the underscore that joins it to the one before, so
  // plain concatenation gives the whole memo. The float version is written with six decimals, next
  // to the version text as it stands.
  const std::string pieces[] = {"7.0(x)_7.000000", "_ch__gw", "__ou_", "___Apple_hm", "_____0_32___", "_WiFi___CN_zh"};
  std::string expected;
  for (const auto& piece : pieces) expected += piece;
  EXPECT_EQ(store.createMemoData(), expected);
}

// The crash and upload counters count on through a run: each save is what the next read answers,
// and a new version's reset happens once, not at every read.
TEST_F(CrashStoreTest, TheCountersCountOnThroughTheRun) {
  // The version counts as changed for the whole test, so the reset is in force at every read. If
  // it ran each time, every round of the loop would answer 1 instead of 1, 2, 3.
  ASSERT_TRUE(AnaModel::getDefualtAnaModel()->isVersionChanged()) << "a first run of this version";
  store.saveCrashCount(store.getCrashCount() + 1);
  for (int upload = 1; upload <= 3; ++upload) {
    store.saveCrashUploadTimes(store.getCrashUploadTimes() + 1);
    EXPECT_EQ(store.getCrashUploadTimes(), upload);
  }
  EXPECT_EQ(store.getCrashCount(), 1);
  // Reads the defaults directly, to show that the counters are stored and not just held in memory.
  EXPECT_EQ(platform::UserDefaults::standard().doubleForKey(CrashHandler::kUploadTimesKey), 3);
  EXPECT_EQ(platform::UserDefaults::standard().doubleForKey(CrashHandler::kCrashCountKey), 1);
}

TEST_F(CrashStoreTest, TheLastCloseAnswerIsAskedOncePerRunAndNotAfterAnUpdate) {
  rememberThisVersion();
  ASSERT_TRUE(store.saveCrashData(crash(today)));
  EXPECT_TRUE(CrashReporter::sharedInstance().isLastCloseByCrash());
  // A second question in the same run gets the same answer; the reset below starts a new run, in
  // which the crash has already been reported.
  EXPECT_TRUE(CrashReporter::sharedInstance().isLastCloseByCrash());
  CrashReporter::resetForTesting();  // the next run
  EXPECT_FALSE(CrashReporter::sharedInstance().isLastCloseByCrash());
  // A crash and then an update of the app: the new version does not report the old crash.
  ASSERT_TRUE(store.saveCrashData(crash(today + 1, "SIGBUS")));
  CrashReporter::resetForTesting();
  // Stores a hash meant to differ from the current version's, so that the model created after the
  // reset sees an update. It has to be written before AnaModel is reset.
  AnaModel::getDefualtAnaModel()->saveVersionHash(1);
  platform::UserDefaults::standard().synchronize();
  AnaModel::resetForTesting();
  EXPECT_FALSE(CrashReporter::sharedInstance().isLastCloseByCrash());
  EXPECT_FALSE(platform::UserDefaults::standard().boolForKey(CrashHandler::kLastCrashReportedKey));
}

TEST_F(CrashStoreTest, TheAttachedLogIsCutOffWiFiAndTravelsOnlyWithTheUpload) {
  storedReport(today, 0);
  const std::string log(30000, 'a');
  // On WiFi the whole 30000 bytes go along; on 4G the log is cut to 20480, which is 20 * 1024.
  for (const auto& [apn, expected] : {std::pair<std::string, size_t>{"WiFi", 30000}, {"4G", 20480}}) {
    SCOPED_TRACE(apn);
    // The network is set before the log is handed over, because the cut depends on it.
    AnaModel::getDefualtAnaModel()->update([&](AnaModelFields& f) { f.apn = apn; });
    CrashReporter::sharedInstance().setAttachLog(log);
    EXPECT_EQ(store.attachLog().value_or("").size(), expected);
    const auto reports = CrashReporter::sharedInstance().getCrashToUpload();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(attachmentText(*reports.front(), kCrashAttachLogFileName).size(), expected);
    // The stored report stays as it was.
    EXPECT_EQ(attachmentText(*storedReports().front(), kCrashAttachLogFileName), "");
  }
}

TEST_F(CrashStoreTest, AHostUploadHandsOutItsDataUntilItIsFinished) {
  storedReport(today, 0);
  CrashReporter& reporter = CrashReporter::sharedInstance();
  platform::Error error;
  // The clean flag is off, so the report stays stored until uploadFinishWithResult settles it.
  const auto first = reporter.getUploadData(false, &error);
  ASSERT_TRUE(first);
  EXPECT_EQ(error.code, 0);
  // Asking again before finishing returns the same data together with error code 8, so a caller
  // has to look at the error too: data alone does not mean a new upload.
  const auto again = reporter.getUploadData(false, &error);
  EXPECT_EQ(error.code, 8) << "the first upload was not finished";
  EXPECT_EQ(again, first);
  EXPECT_EQ(storedReports().size(), 1u);
  EXPECT_TRUE(reporter.uploadFinishWithResult(true, &error));
  EXPECT_TRUE(storedReports().empty());
  EXPECT_FALSE(reporter.getUploadData(false, &error)) << "nothing left to send";
}

}  // namespace
