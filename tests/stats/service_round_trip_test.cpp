// Each command against the real vurnmap-service on 127.0.0.1: what the app sends is decoded and
// logged there, and what the service answers reaches the app's managers.
#include <gtest/gtest.h>

#include "core/nsdata_gzip.hpp"
#include "offline/offline_map_data_manager.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/notification_center.hpp"
#include "search/nearby/gv_circum_json.hpp"
#include "stats/adv_splash_manager.hpp"
#include "stats/software_version_manager.hpp"
#include "stats/stats_keys.hpp"
#include "stats/stats_offline_bridge.hpp"
#include "stats/user_op_data_manager.hpp"
#include "tests/stats/stats_test_support.hpp"

namespace {

namespace fs = std::filesystem;

// A line break at the end of the text adds no empty line: "a\nb\n" gives two entries. The count of
// log lines can therefore be compared with the number of uploads.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

// Runs the command through the shell and returns its standard output. The pipe is read to its end
// before pclose, which waits for the program and returns its exit status; a status other than 0
// fails the test but still returns the text.
std::string commandOutput(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  EXPECT_EQ(::pclose(pipe), 0) << command;
  return output;
}

// Builds the three managers over files in a temporary folder and links them, so that a reply to
// the user-op manager reaches the splash and version managers. A test starts its service and
// points the settings at it before the first request.
class ServiceRoundTrip : public ::testing::Test {
 public:
  stats_test::StatsEnvironment environment{false};
  std::shared_ptr<UserOpDataManager> manager;
  std::shared_ptr<AdvSplashManager> splashes;
  std::shared_ptr<SoftwareVersionManager> versions;

  void SetUp() override {
    manager = UserOpDataManager::create((environment.folder() / "mapst.dat").string());
    fs::create_directories(environment.folder() / "advsplash");
    splashes = AdvSplashManager::create((environment.folder() / "advsplash").string());
    versions = SoftwareVersionManager::create((environment.folder() / "softupdate.dat").string());
    versions->setUserOpDataManager(manager);
    manager->setSplashManager(splashes);
    manager->setSoftwareVersionManager(versions);
    manager->setChannelID("02000");
    manager->setAppLT(platform::Clock::current()->date());
    manager->setAppST(platform::Clock::current()->date());
  }
  // The managers hold one another, as the product's shared instances do for the whole run; these
  // are made afresh for each test, so the links go with it.
  void TearDown() override {
    versions->setUserOpDataManager(nullptr);
    manager->setSplashManager(nullptr);
    manager->setSoftwareVersionManager(nullptr);
  }
};

TEST_F(ServiceRoundTrip, UploadsAreLoggedAndTheReplySwitchesCountingAndAnnouncesSplashes) {
  // The end hour is exclusive, so a window from this hour to the next is valid now, and the
  // downloaded picture can be chosen when a new manager loads the list.
  const int64_t hour = statisticsHour(platform::Clock::current()->date());
  const std::string window = ",\"start\":" + std::to_string(hour) + ",\"end\":" + std::to_string(hour + 1);
  // The second picture is served as text, which gives the refusal of a non-picture a real answer
  // to work on.
  stats_test::RunningService service("{\"counting\":1,\"splash\":{\"version\":2,\"pictures\":[{\"name\":\"spring\"" +
                                     window + "},{\"name\":\"broken\",\"kind\":\"text\"" + window + "}]}}");
  service.pointSettingsHere();

  manager->upload();
  // The upload runs on the main run loop. The test takes a retry time of -1 as the sign that the
  // reply has been handled, and what the reply switches on is checked after that.
  ASSERT_TRUE(stats_test::runUntil([&] { return manager->uLogRetryTime() == -1; }));
  EXPECT_TRUE(manager->isCanWriteUA());
  ASSERT_EQ(splashes->mPicArray().size(), 2u);
  EXPECT_EQ(splashes->mPicArray()[0]->picUrl, service.address() + "splash/spring.png");
  EXPECT_EQ(platform::UserDefaults::standard().integerForKey(kKeyAdvSplashVersion), 2);
  // Pictures are fetched by requests of their own after the reply, so they need a second wait.
  ASSERT_TRUE(stats_test::runUntil([&] { return splashes->mPicArray()[0]->isDownLoaded; }));
  stats_test::runUntil([] { return false; }, 0.3);  // the text answer has arrived by now too
  EXPECT_FALSE(splashes->mPicArray()[1]->isDownLoaded) << "an answer that is no picture is refused";
  splashes->saveToArchive();
  // A fresh manager stands for the next launch: it has to find the picture through the saved
  // archive alone.
  EXPECT_EQ(AdvSplashManager::create((environment.folder() / "advsplash").string())->mValidPicPath(),
            splashes->mPicArray()[0]->picPath);

  // Counting is on now: the next upload carries the usage line.
  manager->accumulateCount("I_TEST", 5);
  // Saving and loading again takes the counts into the log that the next upload sends.
  manager->saveUaLog();
  manager->loadUaLog();
  manager->upload();
  ASSERT_TRUE(stats_test::runUntil([&] { return manager->uLogRetryTime() == -1; }));
  const auto log = lines(stats_test::readText(service.logPath()));
  ASSERT_EQ(log.size(), 2u);
  const auto first = platform::parseJSON(log[0]);
  const auto second = platform::parseJSON(log[1]);
  ASSERT_TRUE(first.ok() && second.ok());
  // Counting was still off when the first upload was sent, so it carries no usage line. Its reply
  // switched counting on, and the second upload shows it.
  EXPECT_EQ((*first)["counting"].asInt(), 0);
  EXPECT_EQ((*first)["ua"].asString(), "");
  EXPECT_EQ((*first)["uv"].asString(), manager->uvlog());
  EXPECT_EQ((*second)["counting"].asInt(), 1);
  EXPECT_TRUE((*second)["ua"].asString().ends_with("|I_TEST=5")) << log[1];
  // The version announced in the first reply was stored in the user defaults and is now reported
  // back to the service.
  EXPECT_EQ((*second)["splashVersion"].asInt(), 2);

  // Reads the same log through the service program's own listing. The path is put in quotes
  // because the command goes through the shell.
  const std::string listing =
      commandOutput(std::string(VURN_SERVICE_PROGRAM) + " --print-stats '" + service.logPath().string() + "'");
  EXPECT_NE(listing.find("upload 2 at "), std::string::npos) << listing;
  EXPECT_NE(listing.find("    I_TEST = 5\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("    channel: 02000\n"), std::string::npos) << listing;
}

TEST_F(ServiceRoundTrip, TheConfigurationCheckAnnouncesNewData) {
  stats_test::RunningService service(R"({"configurations": {
      "circum_category": {"version": 3, "data": "{}"},
      "street_view": {"version": 2, "data": "{}"},
      "city_data_ver": {"version": 8, "data": {"updateData": []}, "zlib": true, "compressed": true},
      "soft_ver": {"version": 11, "data": {"upgrade": 1, "version": "4.4", "name": "地图 4.4"}}}})");
  service.pointSettingsHere();
  // The held version is 10, so the offered 11 counts as newer and the 9 offered later does not.
  platform::UserDefaults::standard().setInteger(kSoftWareVersion, 10);
  bool streetView = false;
  std::optional<std::string> cityData;
  manager->environment().streetViewQueryConfig = [&] { streetView = true; };
  manager->environment().offlineCityConfig = [&](platform::ByteView data, int32_t version) {
    // The city data arrives compressed and is handed on that way, so it is inflated here. A failed
    // inflation shows as "?" in the comparison below.
    const auto text = inflateValue(data);
    cityData = (text ? std::string(text->begin(), text->end()) : "?") + " " + std::to_string(version);
  };
  manager->checkConfigUpdate();
  // The state starts at 0 and leaves it once the update entry of the reply is handled. The checks
  // below read 1 as a newer version and 2 as none.
  ASSERT_TRUE(stats_test::runUntil([&] { return versions->state() != 0; }));
  EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(KCircumCanUpdate));
  EXPECT_TRUE(streetView);
  EXPECT_EQ(cityData, "{\"updateData\":[]} 8");
  EXPECT_EQ(versions->state(), 1);
  EXPECT_EQ(versions->nextVersionProductName(), "地图 4.4");

  // Nothing newer than what is held.
  service.setVersions(R"({"configurations": {"circum_category": {"version": 3, "data": "{}"},
                                             "soft_ver": {"version": 9, "data": "{}"}}})");
  manager->checkConfigUpdate();
  // The state is still 1 from the first check, so the wait has to name the value 2; waiting for
  // anything but 0 would end at once.
  ASSERT_TRUE(stats_test::runUntil([&] { return versions->state() == 2; }));
  EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(KCircumCanUpdate)) << "held 0, the server has 3";
}

TEST_F(ServiceRoundTrip, TheUpdateCheckAsksThroughTheChannel) {
  // The key upgrade stands without quotes, which is not valid JSON. The version "4.5" can be read
  // below just because the parser repairs this form first.
  stats_test::RunningService service(
      R"({"configurations": {"soft_ver": {"version": 11, "compressed": true, "data": "{upgrade:1,\"version\":\"4.5\"}"}}})");
  service.pointSettingsHere();
  std::vector<std::string> events;
  // The observer is registered before the check starts, so the notification cannot be missed. The
  // result is held so that it lasts until the end of the test.
  const auto updated = platform::NotificationCenter::defaultCenter().addObserver(
      GVSoftwareVersionStateDidUpdateNotification, [&](const platform::Notification&) { events.push_back("updated"); });
  versions->checkUpdate();
  ASSERT_TRUE(stats_test::runUntil([&] { return !events.empty(); }));
  EXPECT_EQ(versions->state(), 1);
  EXPECT_EQ(versions->nextVersion(), "4.5");
  // The same manager asks again and is offered an older number with empty data, which has to move
  // the state from 1 to 2.
  service.setVersions(R"({"configurations": {"soft_ver": {"version": 10, "data": "{}"}}})");
  versions->checkUpdate();
  ASSERT_TRUE(stats_test::runUntil([&] { return versions->state() == 2; }));
}

TEST_F(ServiceRoundTrip, TheOfflineManagerAsksThroughTheChannel) {
  stats_test::RunningService service(
      R"({"configurations": {"city_data_ver": {"version": 8, "data": {"updateData": []}, "zlib": true}}})");
  service.pointSettingsHere();
  for (const char* name : {"download", "data/v2", "user"}) fs::create_directories(environment.folder() / "offline" / name);
  const fs::path root = environment.folder() / "offline";
  auto offline = std::make_shared<OfflineMapDataManager>(OfflineMapDataManager::Paths{
      (root / "download").string(), (root / "data/v2").string(), (root / "user").string()});
  // Links the offline manager to the user-op manager, whose channel carries the request below. It
  // has to be done before sendGetUpdateInfo().
  connectOfflineMaps(manager, offline);
  offline->sendGetUpdateInfo();
  // The flag covers the time from the request to the handled answer, so the version is read after
  // it has dropped.
  ASSERT_TRUE(stats_test::runUntil([&] { return !offline->isGettingVersion(); }));
  EXPECT_EQ(offline->version(), 8);
}

}  // namespace
