// The package servers and the update information: applying it to the table, the settings file,
// and the query against vurnmap-service.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/nsdata_gzip.hpp"
#include "platform/foundation/clock.hpp"
#include "tests/offline/offline_test_support.hpp"

namespace {

using offline_test::OfflineFolders;
namespace fs = std::filesystem;

// Feeds update information to the offline map manager as compressed bytes, as plain JSON text and
// through a query to a local service, then checks the city records, user defaults, badge calls and
// server settings file. An update lowers an installed city to not downloaded but leaves its data
// ready for use, and the tests read that pair of values as an offered update. Setting overrides
// are shared by the whole process, so they are cleared after each test, once the run loop has
// drained.
class OfflineUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The chain arrives as a view, so its text is copied into the list.
    manager->setBadgeChainSwitch([this](std::string_view chain) { chains.emplace_back(chain); });
  }
  void TearDown() override {
    platform::RunLoop::main().runUntilIdle();
    platform::Settings::shared().clearOverridesForTesting();
  }
  std::shared_ptr<CityData> city(const char* spelling) { return manager->searchCityWithName(spelling); }
  std::string defaultString(std::string_view key) {
    return platform::UserDefaults::standard().stringForKey(key).value_or("");
  }

  OfflineFolders folders;
  std::unique_ptr<OfflineMapDataManager> manager = std::make_unique<OfflineMapDataManager>(folders.paths());
  std::vector<std::string> chains;
};

// The size is in bytes and the record shows units of 1024: 10240000 / 1024 = 10000.
constexpr std::string_view kHefeiVersion3 = R"({"updateData":[{"id":5,"ver":3,"size":10240000}]})";

TEST_F(OfflineUpdateTest, AnInstalledCityWithANewerPackageIsOfferedAgainAndStaysInUse) {
  // -1 means that no update information has been applied yet; after a valid answer that offers
  // nothing the count is 0.
  EXPECT_EQ(manager->availableUpdateCityNum(), -1);
  const auto hefei = city("hefeishi");
  hefei->setVersion(2);
  hefei->setCurState(OfflineCityStateInstalled);
  hefei->setIsDataReadyForUse(true);
  hefei->setTotalSize(5000);
  // The text goes in deflated. The 41 is given beside it, not inside it, and is what the user
  // defaults must hold afterwards.
  manager->setConfigData(*deflateValue(std::span(reinterpret_cast<const uint8_t*>(kHefeiVersion3.data()),
                                                 kHefeiVersion3.size())),
                         41);
  EXPECT_EQ(hefei->displaySize(), 10000);
  EXPECT_EQ(hefei->version(), 3);
  EXPECT_EQ(hefei->curState(), OfflineCityStateNotDownloaded);
  EXPECT_EQ(hefei->totalSize(), 0);
  EXPECT_TRUE(hefei->isDataReadyForUse());
  EXPECT_EQ(manager->availableUpdateCityNum(), 1);
  EXPECT_EQ(defaultString(kHaveUpdateOfCityKey), "YES");
  EXPECT_EQ(defaultString(kHaveUpdatedSizeInfoOfCitysKey), "YES");
  EXPECT_EQ(platform::UserDefaults::standard().integerForKey(kOfflineCityVersionKey), 41);
  EXPECT_EQ(chains, std::vector<std::string>{"GVBadgeChainOfflineCity"});
  // The province entry follows: its city is no longer installed.
  EXPECT_EQ(city("anhuisheng")->curState(), OfflineCityStateNotDownloaded);
}

TEST_F(OfflineUpdateTest, OnlyCitiesWithAnOlderVersionChange) {
  struct Case {
    const char* name;
    int32_t version;
    bool ready;
    int32_t downloaded;
    int32_t versionAfter;
    int32_t stateAfter;
    int32_t downloadedAfter;
    int32_t available;
  };
  // Version 3 is not newer than 3, so the first row keeps its state. The second takes the new
  // number but, with no bytes stored, stays paused. The third holds 700 bytes of version 1; they
  // are dropped, their count goes to 0 and the state returns to not downloaded. The available
  // count stays 0 because no installed copy is behind.
  const Case cases[] = {
      {"installed, same version", 3, true, 0, 3, OfflineCityStateInstalled, 0, 0},
      {"not installed, nothing stored", 0, false, 0, 3, OfflineCityStatePaused, 0, 0},
      {"older bytes stored", 1, false, 700, 3, OfflineCityStateNotDownloaded, 0, 0},
  };
  for (const Case& c : cases) {
    const auto hefei = city("hefeishi");
    hefei->setVersion(c.version);
    hefei->setIsDataReadyForUse(c.ready);
    hefei->setCurState(c.ready ? OfflineCityStateInstalled : OfflineCityStatePaused);
    hefei->setDownloadedSize(c.downloaded);
    // With a count of 0 this still makes an empty part file, which must survive the update.
    offline_test::writeBytes(folders.download() / "hefeishi.part", std::vector<uint8_t>(c.downloaded, 7));
    manager->updateCityData(kHefeiVersion3);
    EXPECT_EQ(hefei->displaySize(), 10000) << c.name;
    EXPECT_EQ(hefei->version(), c.versionAfter) << c.name;
    EXPECT_EQ(hefei->curState(), c.stateAfter) << c.name;
    EXPECT_EQ(hefei->downloadedSize(), c.downloadedAfter) << c.name;
    EXPECT_EQ(manager->availableUpdateCityNum(), c.available) << c.name;
    // Bytes of the old package never lie under the new one.
    EXPECT_EQ(fs::exists(folders.download() / "hefeishi.part"), c.downloaded == 0) << c.name;
  }
  EXPECT_TRUE(chains.empty());
}

TEST_F(OfflineUpdateTest, AnswersThatAreNoUpdateInformationChangeNothing) {
  manager->updateCityData(kHefeiVersion3);
  ASSERT_EQ(manager->availableUpdateCityNum(), 0);
  // Not JSON, an array on top, updateData that is no array, and a list whose entries are a number,
  // a text and an unknown id. The version is set again for each text, so one failure can't spill
  // into the next.
  for (const std::string_view text : {std::string_view("not json"), std::string_view("[1,2]"),
                                      std::string_view(R"({"updateData":{"id":5}})"),
                                      std::string_view(R"({"updateData":[7,"x",{"id":99999,"ver":9}]})")}) {
    city("hefeishi")->setVersion(3);
    manager->updateCityData(text);
    EXPECT_EQ(city("hefeishi")->version(), 3) << text;
  }
  // Numbers may come as texts.
  manager->updateCityData(R"({"updateData":[{"id":"7","ver":"4","size":"2048"}]})");
  // The texts "4" and "2048" are read as numbers: version 4, and 2048 / 1024 = 2.
  EXPECT_EQ(city("wuhushi")->version(), 4);
  EXPECT_EQ(city("wuhushi")->displaySize(), 2);
}

TEST_F(OfflineUpdateTest, ServerSettingsAreRewrittenOnlyWhenTheyChange) {
  const std::string file = (folders.user() / "offlineMapData.dat").string();
  EXPECT_EQ(manager->getUpdateDate(nullptr), "20130130m");
  EXPECT_EQ(manager->getServer(0), "127.0.0.1:8622/vurn_map/");
  EXPECT_EQ(manager->getServer(1), "127.0.0.1:8622/");
  // An index past the two servers gives the first one.
  EXPECT_EQ(manager->getServer(2), manager->getServer(0));
  // The shipped defaults are not written out.
  manager->updateCityData(R"({"dirNew":"20130130m","domain":"127.0.0.1:8622/vurn_map/","domain1":"127.0.0.1:8622/"})");
  EXPECT_FALSE(fs::exists(file));
  // Only some of the three: nothing changes.
  manager->updateCityData(R"({"dirNew":"20991231m"})");
  EXPECT_EQ(manager->getUpdateDate(nullptr), "20130130m");
  manager->updateCityData(R"({"dirNew":"20991231m","domain":"a.example/m/","domain1":"b.example/"})");
  EXPECT_EQ(manager->getServer(1), "b.example/");
  ASSERT_TRUE(fs::exists(file));
  // Saving by putting a new file in the old one's place would give it another inode, so an equal
  // st_ino shows that unchanged settings did not replace the file.
  struct stat before {};
  stat(file.c_str(), &before);
  manager->updateCityData(R"({"dirNew":"20991231m","domain":"a.example/m/","domain1":"b.example/"})");
  struct stat after {};
  stat(file.c_str(), &after);
  EXPECT_EQ(before.st_ino, after.st_ino);
  // A new manager reads them back; a damaged file brings the defaults back.
  EXPECT_EQ(OfflineMapDataManager(folders.paths()).getUpdateDate(nullptr), "20991231m");
  offline_test::writeBytes(file, {'{', 'x'});
  EXPECT_EQ(OfflineMapDataManager(folders.paths()).getUpdateDate(nullptr), "20130130m");
}

TEST_F(OfflineUpdateTest, TheQueryAgainstTheServiceMarksExactlyTheCitiesWithNewerPackages) {
  offline_test::RunningService service;
  service.pointSettingsHere();
  struct Case {
    const char* spelling;
    int32_t installedVersion;  // -1: not installed
    bool offeredAgain;
  };
  // Only Hefei's installed version 2 is behind what the service reports. Tongling is not
  // installed, so it must not be marked as an update.
  const Case cases[] = {{"hefeishi", 2, true}, {"wuhushi", 2, false}, {"huainanshi", 5, false},
                        {"bangbushi", 1, false}, {"tonglingshi", -1, false}};
  for (const Case& c : cases) {
    if (c.installedVersion < 0) continue;
    city(c.spelling)->setVersion(c.installedVersion);
    city(c.spelling)->setCurState(OfflineCityStateInstalled);
    city(c.spelling)->setIsDataReadyForUse(true);
  }
  manager->sendGetUpdateInfo();
  // The answer comes in through the run loop, so the flag is still set right after the call; the
  // wait below ends when it clears or the limit of 10 runs out.
  EXPECT_TRUE(manager->isGettingVersion());
  platform::RunLoop::main().runUntil([&] { return !manager->isGettingVersion(); }, 10);
  for (const Case& c : cases) {
    // Both halves matter: a city that was never installed can also be not downloaded, but it has
    // no data in use.
    EXPECT_EQ(city(c.spelling)->curState() == OfflineCityStateNotDownloaded && city(c.spelling)->isDataReadyForUse(),
              c.offeredAgain)
        << c.spelling;
  }
  EXPECT_EQ(manager->availableUpdateCityNum(), 1);
  EXPECT_EQ(manager->version(), 7);
  EXPECT_EQ(city("wuhushi")->displaySize(), static_cast<int32_t>(fs::file_size(offline_test::packagesRoot() / "wuhushi2.zip") / 1024));
}

TEST(OfflineSavedTraffic, TheCurrentCitysBudgetComesFromTheTableAndIsArchived) {
  OfflineFolders folders;
  class Map : public OfflineMapEngineAccess {
   public:
    void lockEngine() override {}
    void unlockEngine() override {}
    void clearCache() override {}
    std::optional<std::string> currentCity() override { return "合肥市"; }
  };
  {
    // The inner block destroys this manager before the second one reads the archive.
    OfflineMapDataManager manager(folders.paths());
    manager.setEngineAccess(std::make_shared<Map>());
    manager.setIs3GNetwork(true);
    // A fixed 0 takes chance out of the budget and leaves 4.6 as the factor.
    manager.setRandomSourceForTesting([] { return 0u; });
    manager.addSavedDataTrafficInCurrentCity();
    EXPECT_TRUE(manager.dataTrafficDictionary().empty()) << "no size known yet";
    manager.searchCityWithName("hefeishi")->setDisplaySize(100);
    manager.addSavedDataTrafficInCurrentCity();
    ASSERT_EQ(manager.dataTrafficDictionary().count("合肥市"), 1u);
    // 100 units of 1024 bytes times 4.6 is about 471040. The expectation repeats the double
    // product and the cast, since the product can fall just short of the whole number and lose one
    // when truncated.
    EXPECT_EQ(manager.dataTrafficDictionary().at("合肥市"), static_cast<int64_t>(100 * 1024 * 4.6));
    manager.saveToArchive();
  }
  OfflineMapDataManager manager(folders.paths());
  EXPECT_EQ(manager.dataTrafficDictionary().count("合肥市"), 1u);
}

}  // namespace
