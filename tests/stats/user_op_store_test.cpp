// The statistics store: the gates, the four kinds of counting, the two lines, "mapst.dat" and
// the day rule on a hand-driven clock.
#include <gtest/gtest.h>

#include <thread>

#include "core/gv_device.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/property_list.hpp"
#include "stats/stats_keys.hpp"
#include "stats/user_op_data_manager.hpp"
#include "tests/stats/stats_test_support.hpp"

namespace {

using platform::Value;

// The members are public because the gate table's lambdas reach them through a plain UserOpStore
// reference, which protected access would refuse even inside a test body. The environment is
// declared first since path is built from its folder.
class UserOpStore : public ::testing::Test {
 public:
  stats_test::StatsEnvironment environment;
  std::string path = (environment.folder() / "mapst.dat").string();
  std::shared_ptr<UserOpDataManager> manager;

  void SetUp() override {
    // The counting switch goes on before the manager is created, so a test starts with an open
    // gate and has to close it itself.
    platform::UserDefaults::standard().setBool(kKeyUserActionStatUpLoad, true);
    manager = UserOpDataManager::create(path);
  }
  void writeFile(const Value& dictionary) {
    // A failed ASSERT returns from this helper alone; the calling test would carry on with
    // whatever file was there before.
    ASSERT_TRUE(platform::writePropertyListFile(path, dictionary, platform::PropertyListFormat::Binary).ok());
  }
  // With no dictionary in the manager this gives a null Value, so a test can compare that state
  // like any other instead of dereferencing a null pointer.
  Value memory() const { return manager->uploadDataSet() ? *manager->uploadDataSet() : Value(); }
};

TEST_F(UserOpStore, EachKindOfCounting) {
  manager->accumulateCount("I_A", 3);
  manager->accumulateCount("I_A", 4);
  // A status overwrites rather than adds: true stores 1, then false stores 0, and 0 is what
  // remains.
  manager->accumulateStatus("I_B", true);
  manager->accumulateStatus("I_B", false);
  manager->accumulateValue("I_C", "12", false);
  manager->accumulateCount("I_C", 3);  // a text's integer value plus the count, stored as a number
  // The last argument chooses between joining and replacing: with true, "a" then "b" become "a,b";
  // with false, as for I_E below, "b" takes the place of "a".
  manager->accumulateValue("I_D", "a", true);
  manager->accumulateValue("I_D", "b", true);
  manager->accumulateValue("I_D", "", true);  // an empty text changes nothing
  manager->accumulateValue("I_E", "a", false);
  manager->accumulateValue("I_E", "b", false);
  EXPECT_EQ(memory(), Value::dictionary({{"I_A", 7}, {"I_B", 0}, {"I_C", 15}, {"I_D", "a,b"}, {"I_E", "b"}}));
}

TEST_F(UserOpStore, NothingIsCountedWhileAGateIsClosed) {
  struct Case {
    const char* what;
    std::function<void(UserOpStore&)> close;
  };
  const Case cases[] = {
      {"the server never switched counting on",
       [](UserOpStore& t) {
         platform::UserDefaults::standard().removeObject(kKeyUserActionStatUpLoad);
         t.manager = UserOpDataManager::create(t.path);
       }},
      {"the app is in the background", [](UserOpStore& t) { t.manager->saveUaLog(); }},
      {"a damaged file left no dictionary",
       [](UserOpStore& t) {
         stats_test::writeText(t.path, "not a property list");
         t.manager->loadUaLog();
       }},
  };
  for (const Case& c : cases) {
    manager = UserOpDataManager::create(path);
    c.close(*this);
    // The reference is taken after the gate closes because closing may itself change the memory,
    // down to leaving no dictionary; what matters is that the three calls after it add nothing.
    const Value before = memory();
    manager->accumulateCount("I_A", 1);
    manager->accumulateStatus("I_B", true);
    manager->accumulateValue("I_C", "x", true);
    EXPECT_EQ(memory(), before) << c.what;
  }
}

// saveUaLog and loadUaLog bracket the time in the background. The 2 counted before leaving is
// written, the 5 counted while away is dropped, and the 1 after the return gives 3, not 8.
TEST_F(UserOpStore, LeavingWritesTheFileAndCountsInTheBackgroundAreLost) {
  manager->accumulateCount("I_A", 2);
  manager->setLastCity("合肥市");
  manager->setLastLC("31.860000,117.270000");
  manager->saveUaLog();
  manager->accumulateCount("I_A", 5);  // in the background
  EXPECT_FALSE(manager->isChangable());
  const auto file = platform::readPropertyListFile(path);
  ASSERT_TRUE(file.ok());
  // The last city and position travel in the same dictionary as the counts, which is how a later
  // usage line can find them in the file.
  EXPECT_EQ(*file, Value::dictionary({{"I_A", 2}, {"lastlc", "31.860000,117.270000"}, {"lastcity", "合肥市"}}));
  manager->loadUaLog();
  manager->accumulateCount("I_A", 1);
  EXPECT_EQ(memory()["I_A"], Value(3));
}

// Creation and return treat a damaged file differently. Creation starts from an empty dictionary,
// which a save then writes; loadUaLog leaves no dictionary, so the next save has nothing to write
// and the file keeps its bytes.
TEST_F(UserOpStore, ADamagedFileIsNeverWrittenOver) {
  // Four ways to be unusable: an empty file, plain text, a binary header with almost nothing
  // behind it, and a readable property list whose root is an array instead of a dictionary.
  const std::vector<std::string> damaged = {"", "not a property list", "bplist00\x01\x02",
                                            "<?xml version=\"1.0\"?><plist><array/></plist>"};
  for (const std::string& bytes : damaged) {
    stats_test::writeText(path, bytes);
    EXPECT_EQ(UserOpDataManager::create(path)->uploadDataSet()->size(), 0u) << "at creation: an empty dictionary";
    manager = UserOpDataManager::create(path);
    manager->saveUaLog();  // writes the empty dictionary of creation
    // The save above has replaced the damaged bytes, so they are put back before the return is
    // tried.
    stats_test::writeText(path, bytes);
    manager->loadUaLog();
    EXPECT_EQ(manager->uploadDataSet(), nullptr);
    manager->saveUaLog();
    EXPECT_EQ(stats_test::readText(path), bytes) << "the damaged file stays as it was";
  }
}

// The line takes its keys from the file and their values from memory. A key missing from the file
// is left out, and one missing from memory is written as 0.
TEST_F(UserOpStore, TheUsageLine) {
  const auto device = GVDevice::currentDevice();
  const std::string id = device->identifierForVendor();
  // The fixed part runs from the launch day to the hardware name, with the vendor identifier in it
  // twice. The closing bar opens the account field, so a tail starting with "|" means an empty
  // account.
  const std::string head = "20131213|4.3.1|" + id + "|" + id + "|IOS" + device->systemVersion() + "|" +
                           manager->hardWarePlatform() + "|";
  struct Case {
    const char* what;
    Value file;
    Value memory;
    // Zero leaves the account field empty. So does 1 << 32 in the last case, because its low 32
    // bits are zero.
    uint64_t uin;
    std::string tail;  // after the account field
  };
  const Case cases[] = {
      {"signed out, the leave facts in the head", Value::dictionary({{"lastcity", "北京市"}, {"lastlc", "39.908000,116.397000"}, {"I_M_E_F", 1}}),
       Value::dictionary({{"I_M_E_F", 3}, {"I_APP_ST", "20131213"}}), 0, "|北京市|39.908000,116.397000|I_M_E_F=3"},
      {"a key only in memory waits for a later upload", Value::dictionary({{"I_A", 1}}),
       Value::dictionary({{"I_A", 1}, {"I_B", 9}}), 0, "||" "|I_A=1"},
      {"a key only in the file counts 0", Value::dictionary({{"I_A", 1}}), Value::dictionary({}), 0, "|||I_A=0"},
      {"the average duration", Value::dictionary({{"I_N_DURATION", 1}, {"I_N_M_N", 1}}),
       Value::dictionary({{"I_N_DURATION", 845}, {"I_N_M_N", 4}}), 77,
       "77|||I_N_DURATION=845|I_N_M_N=4|I_N_AVG_DURATION=211"},
      {"no average without navigations", Value::dictionary({{"I_N_DURATION", 1}}),
       Value::dictionary({{"I_N_DURATION", 845}}), 0, "|||I_N_DURATION=845"},
      {"texts and numbers", Value::dictionary({{"I_S", "x"}, {"I_T", 1}}), Value::dictionary({{"I_S", "a,b"}, {"I_T", 1}}),
       (uint64_t(1) << 32), "|||I_S=a,b|I_T=1"},
  };
  for (const Case& c : cases) {
    manager = UserOpDataManager::create(path);
    manager->environment().uin = [uin = c.uin] { return uin; };
    manager->setAppLT(platform::Date(stats_test::StatsEnvironment::localTime("2013-12-13 23:59:59")));
    // The file is used twice: first to bring the wanted dictionary into memory through loadUaLog,
    // then overwritten with the one saveLog is to find on disk. Swapping the two writes would swap
    // keys and values.
    writeFile(c.memory);
    manager->loadUaLog();  // the memory as given
    writeFile(c.file);
    manager->saveLog();
    // The average is a whole number: 845 over 4 navigations is 211.25 and appears as 211. Without
    // I_N_M_N there is no divisor, and the field is left out.
    EXPECT_EQ(manager->ualog(), head + c.tail) << c.what;
    // Building the line does not close the gate, unlike saveUaLog.
    EXPECT_TRUE(manager->isChangable());
  }
}

TEST_F(UserOpStore, TheUsageLineKeepsItsOldTextWhileCountingIsOff) {
  platform::UserDefaults::standard().setBool(kKeyUserActionStatUpLoad, false);
  manager->saveLog();
  EXPECT_EQ(manager->ualog(), "");
}

// Two empty fields precede the account, so the signed-out line shows four bars in a row and the
// signed-in line three.
TEST_F(UserOpStore, TheUserLine) {
  const std::string id = GVDevice::currentDevice()->identifierForVendor();
  manager->setChannelID("02000");
  manager->uploadUV();
  EXPECT_EQ(manager->uvlog(), "4.3.1|" + id + "|02000|" + id + "||||iPhone|N");
  // 4000000000 is above the signed 32-bit maximum of 2147483647; read as signed it would print as
  // -294967296.
  manager->environment().uin = [] { return uint64_t(4000000000u); };
  manager->uploadUV();
  EXPECT_EQ(manager->uvlog(), "4.3.1|" + id + "|02000|" + id + "|||4000000000|iPhone|N");
}

TEST_F(UserOpStore, ANewPeriodAfterAnAcceptedUpload) {
  auto& defaults = platform::UserDefaults::standard();
  // Two of the three settings reported below are switched on, so they read 1 while the third reads
  // 0.
  defaults.setBool(kOptionShowTraffic, true);
  defaults.setBool(kOptionShow3DMap, true);
  manager->accumulateCount("I_OLD", 1);
  environment.setLocalTime("2013-12-14 00:10:00");
  manager->getAppInitData();
  EXPECT_EQ(manager->appLT()->secondsSince1970, stats_test::StatsEnvironment::localTime("2013-12-14 00:10:00"));
  // I_OLD is gone: the new period replaces the dictionary with the new day, the current settings
  // and a first I_M_E_F count, rather than adding to what was there.
  EXPECT_EQ(memory(), Value::dictionary({{"I_APP_ST", "20131214"}, {"I_M_TF_S", 1}, {"I_M_SA_S", 0}, {"I_M_3D_S", 1},
                                         {"I_M_E_F", 1}}));
  EXPECT_EQ(manager->uLogRetryTime(), -1);
}

// The day rule: a return uploads when its calendar day, in the zone of the moment, is later than
// the day of the launch (or of the last accepted upload) in that same zone.
TEST_F(UserOpStore, TheFirstReturnOnALaterDayUploads) {
  struct Case {
    const char* launch;      // local time in Asia/Shanghai
    const char* zone;        // the device's zone at the return
    double minutesLater;
    bool uploads;
  };
  const Case cases[] = {
      {"2013-12-13 08:30:00", "Asia/Shanghai", 15 * 60 + 29, false},  // 23:59 the same day
      {"2013-12-13 08:30:00", "Asia/Shanghai", 15 * 60 + 31, true},   // 00:01 the next day
      {"2013-12-13 23:30:00", "Asia/Tokyo", 20, false},   // already the 14th in Tokyo, both times
      {"2013-12-14 00:30:00", "UTC", 10, false},          // back on the 13th in UTC, both times
      {"2013-12-14 00:30:00", "UTC", 8 * 60, true},       // past midnight UTC
  };
  for (const Case& c : cases) {
    // The previous case may have left another zone set, and the launch text has to be read as
    // Shanghai time.
    platform::setTimeZoneOverrideForTesting("Asia/Shanghai");
    environment.setLocalTime(c.launch);
    manager = UserOpDataManager::create(path);
    const platform::Date launch = environment.clock().date();
    manager->setAppLT(launch);
    manager->setAppST(launch);
    manager->saveUaLog();
    // The zone changes while the app is away. 23:30 on the 13th in Shanghai is 00:30 on the 14th
    // in Tokyo, so a launch day remembered as the 13th would wrongly look older than the return.
    platform::setTimeZoneOverrideForTesting(c.zone);
    environment.clock().advance(c.minutesLater * 60);
    // The return time is set before loadUaLog, the call after which the upload decision is
    // checked.
    manager->setAppST(environment.clock().date());
    manager->loadUaLog();
    // A retry count of 0 or more shows that an upload was begun; -1 is the idle value.
    EXPECT_EQ(manager->uLogRetryTime() >= 0, c.uploads) << c.launch << " " << c.zone << " +" << c.minutesLater;
  }
}

TEST_F(UserOpStore, TimeInALocatingState) {
  environment.setLocalTime("2013-12-13 08:00:00");
  manager->setAppST(environment.clock().date());
  environment.clock().advance(90);
  // The first call measures from the start time, 90 seconds earlier. It also moves the stamp
  // forward, so the next call gives 5 and not 95.
  EXPECT_DOUBLE_EQ(manager->updateTimeStampOfLocating(), 90);
  environment.clock().advance(5);
  EXPECT_DOUBLE_EQ(manager->updateTimeStampOfLocating(), 5);
}

}  // namespace

TEST(UserOpStoreDeathTest, CountingIsForTheMainThreadOnly) {
  if (!platform::kMainThreadChecks) GTEST_SKIP() << "thread checks are compiled out of release builds";
  // The statement starts a thread, so the child process runs the test binary afresh instead of
  // continuing from a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  stats_test::StatsEnvironment environment;
  const auto manager = UserOpDataManager::create((environment.folder() / "mapst.dat").string());
  // The thread is created inside the statement, so it exists in the child process alone; the
  // pattern is matched against what that process writes to standard error.
  EXPECT_DEATH(std::thread([&] { manager->accumulateCount("I_A", 1); }).join(),
               "UserOpDataManager::accumulateCount must be called on the main thread");
}
