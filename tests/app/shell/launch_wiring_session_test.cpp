// The launch joins the parts that need each other, checked on the whole application in one
// process: the configuration check at launch, answered by the real vurnmap-service, hands new
// city data to the offline maps, which light the offline city's badge chain (and with it the
// marks of the more button and the me tab) and count through the statistics; and every tab
// action cancels a place search still waiting for its answer.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "account/locshare/location_share_data_manager.hpp"
#include "app/shell/badge_chain_manager.hpp"
#include "app/shell/ri_zar_app_delegate.hpp"
#include "core/gv_connection_pool.hpp"
#include "core/gv_file_manager.hpp"
#include "core/server_addresses.hpp"
#include "offline/offline_map_data_manager.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/gl/gl_context.hpp"
#include "search/nearest_offline_city.hpp"
#include "search/poi_search_data_manager.hpp"
#include "stats/user_op_data_manager.hpp"
#include "tests/app/shell/repeat_launch.hpp"
#include "tests/app/shell/settled_frames.hpp"
#include "tests/stats/stats_test_support.hpp"

using namespace platform;

namespace {

// A server on 127.0.0.1 that takes connections and never answers: requests to it stay pending.
class SilentServer {
 public:
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(fd_, 16) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  ~SilentServer() { ::close(fd_); }
  std::string address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

bool placeSearchPending() {
  const auto search = POISearchDataManager::defaultManager();
  for (const auto& item : GVConnectionPool::defaultConnectionPool().tasks()) {
    if (item->delegate().get() == search.get() && !item->isCancelled()) return true;
  }
  return false;
}

// The application's shared managers outlive a test in one process: what a test changes in the
// offline city table and the badge chains is put back when it ends, so the next test (or this one
// again) starts from what this one found.
class SharedManagersKept {
 public:
  SharedManagersKept() {
    for (const auto& province : OfflineMapDataManager::defaultManager()->provinceList()) {
      for (const auto& record : province->cityList()) records_.emplace_back(record, *record);
    }
    BadgeChainManager::defaultManager()->saveToDictionary(archive_);
    if (!archive_.contains(kBadgeChainManagerArchiveKey)) {
      // No chain at all: an entry without chains, so that loading it drops the ones made meanwhile.
      archive_.set(std::string(kBadgeChainManagerArchiveKey),
                   Value::dictionary({{std::string(kBadgeChainManagerVersionKey), Value(kBadgeChainManagerVersion)},
                                      {"chains", Value::dictionary()}}));
    }
  }
  ~SharedManagersKept() {
    for (const auto& [record, saved] : records_) *record = saved;
    BadgeChainManager::defaultManager()->loadFromDictionary(archive_);
  }
  SharedManagersKept(const SharedManagersKept&) = delete;
  SharedManagersKept& operator=(const SharedManagersKept&) = delete;

 private:
  std::vector<std::pair<std::shared_ptr<CityData>, CityData>> records_;
  Value archive_ = Value::dictionary();
};

int64_t countOf(const UserOpDataManager& statistics, std::string_view key) {
  const Value* counts = statistics.uploadDataSet();
  return counts ? (*counts)[std::string(key)].asInt() : 0;
}

TEST(LaunchWiring, TheLaunchCheckHandsNewCityDataToTheOfflineMapsWhichLightTheirBadge) {
  std::string reason;
  if (!GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  testsupport::TemporarySandbox sandbox;
  auto& application = shelltest::prepareRepeatLaunch();
  const SharedManagersKept kept;

  // A user who installed the sample city's package, version 3.
  const auto offline = OfflineMapDataManager::defaultManager();
  std::shared_ptr<CityData> installed;
  for (const auto& province : offline->provinceList()) {
    for (const auto& city : province->cityList()) {
      if (city->name() == "合肥") installed = city;
    }
  }
  ASSERT_NE(installed, nullptr);
  installed->setVersion(3);
  installed->setCurState(OfflineCityStateInstalled);
  installed->setIsDataReadyForUse(true);
  char versions[256];
  std::snprintf(versions, sizeof versions,
                R"({"configurations": {"city_data_ver": {"version": 9, "zlib": true,)"
                R"( "data": {"updateData": [{"id": %d, "ver": %d, "size": 2048}],)"
                R"( "service_num": {"china_mobile": "10658000099", "china_unicom": "10658000099",)"
                R"( "china_telecom": "10658000099"}}}}})",
                int(installed->ID()), int(installed->version() + 1));
  stats_test::RunningService service(versions);
  service.pointSettingsHere();

  auto app = std::make_shared<shelltest::TileWaitingAppDelegate>(std::string(VURN_SOURCE_DIR) + "/resources/map/");
  app->setArchivePath(sandbox.root() / "startup2.dat");
  application.setDelegate(app);
  // Counted before the launch: the check's answer may arrive, and the table be saved, before the
  // launch returns.
  const auto statistics = UserOpDataManager::sharedInstance();
  const int64_t citiesCounted = countOf(*statistics, "I_OL_CY_NU");
  ASSERT_TRUE(application.launch(Value()));
  auto badges = BadgeChainManager::defaultManager();
  EXPECT_FALSE(badges->hasChain("GVBadgeChainOfflineCity"));

  // Well under a second here; the race checker on a loaded machine stretches the check's exchange
  // and the launch's other requests past ten.
  ASSERT_TRUE(stats_test::runUntil([&] { return badges->hasChain("GVBadgeChainOfflineCity"); }, 60))
      << "the check's city data reached the offline maps";
  EXPECT_EQ(offline->version(), 9);
  EXPECT_EQ(LocationShareDataManager::defaultManager()->getServiceNumber(), "10658000099")
      << "the service numbers of the city data reach location sharing";
  EXPECT_EQ(installed->curState(), OfflineCityStateNotDownloaded) << "the newer package is offered";
  // Each save of the table counts its cities through the statistics, which take no counts while
  // their upload of the launch is under way: save until one is counted, bounded.
  EXPECT_TRUE(stats_test::runUntil([&] {
    offline->saveToArchive();
    return countOf(*statistics, "I_OL_CY_NU") > citiesCounted;
  })) << "the offline maps count through the statistics";
  BaseViewController* screen = app->baseViewController();
  ASSERT_NE(screen->moreButtonMark(), nullptr);
  EXPECT_FALSE(screen->moreButtonMark()->isHidden()) << "badge id 0 marks the more button";
  EXPECT_FALSE(badges->hiddenForBadge(BaseViewController::kBadgeCity));

  // The me tab taps id 0: both marks of id 0 go, the inner levels stay.
  screen->handleTabButton(*screen->tabButton(TablebarIdMe));
  EXPECT_TRUE(screen->moreButtonMark()->isHidden());
  EXPECT_FALSE(badges->hiddenForBadge(BaseViewController::kBadgeCity));

  application.terminate();
  application.setDelegate(nullptr);
  UserDefaults::resetStandardForTesting();
}

// Each tab action, from the map tab or from another tab, cancels the place search; the tab
// switch by notification does not (it carries no action of the user).
TEST(LaunchWiring, EveryTabActionCancelsThePendingPlaceSearch) {
  std::string reason;
  if (!GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  testsupport::TemporarySandbox sandbox;
  auto& application = shelltest::prepareRepeatLaunch();
  SilentServer silent;
  ASSERT_GT(silent.port(), 0);
  Settings::shared().setOverrideForTesting(std::string(kRouteServiceServerSetting), Value(silent.address()));
  auto app = std::make_shared<shelltest::TileWaitingAppDelegate>(std::string(VURN_SOURCE_DIR) + "/resources/map/");
  app->setArchivePath(sandbox.root() / "startup2.dat");
  application.setDelegate(app);
  ASSERT_TRUE(application.launch(Value()));
  BaseViewController* screen = app->baseViewController();

  struct Case {
    int from;
    int tapped;
  };
  const Case cases[] = {{TablebarIdMap, TablebarIdRoute},     {TablebarIdMap, TablebarIdDiscover},
                        {TablebarIdMap, TablebarIdMe},        {TablebarIdMe, TablebarIdMap},
                        {TablebarIdRoute, TablebarIdRoute},   {TablebarIdDiscover, TablebarIdMe}};
  for (const Case& c : cases) {
    SCOPED_TRACE("from tab " + std::to_string(c.from) + ", tapped " + std::to_string(c.tapped));
    screen->handleSwitchTablebar(c.from);
    POISearchDataManager::defaultManager()->searchPOI("咖啡", std::nullopt);
    ASSERT_TRUE(placeSearchPending());
    screen->handleSwitchTablebar(c.from == TablebarIdMap ? TablebarIdMe : TablebarIdMap);
    screen->handleSwitchTablebar(c.from);
    EXPECT_TRUE(placeSearchPending()) << "a switch by notification leaves it";
    screen->handleTabButton(*screen->tabButton(c.tapped));
    EXPECT_FALSE(placeSearchPending());
    EXPECT_EQ(screen->getTablebarId(), c.tapped);
  }

  POISearchDataManager::defaultManager()->cancel();
  Settings::shared().setOverrideForTesting(std::string(kRouteServiceServerSetting), Value());
  application.terminate();
  application.setDelegate(nullptr);
  UserDefaults::resetStandardForTesting();
}

// The offline maps reach the map the launch made: the cache clean-up keeps the data of the city
// the map shows (named by district in the sample data) and clears another city's.
TEST(LaunchWiring, TheOfflineMapsKeepTheMapsCityThroughTheCacheCleanUp) {
  std::string reason;
  if (!GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  testsupport::TemporarySandbox sandbox;
  auto& application = shelltest::prepareRepeatLaunch();
  auto app = std::make_shared<shelltest::TileWaitingAppDelegate>(std::string(VURN_SOURCE_DIR) + "/resources/map/");
  app->setArchivePath(sandbox.root() / "startup2.dat");
  application.setDelegate(app);
  ASSERT_TRUE(application.launch(Value()));

  const auto offline = OfflineMapDataManager::defaultManager();
  const std::optional<std::string> name = offlineCityOfTheMap();
  ASSERT_TRUE(name) << "the map shows a city of the table";
  const auto shown = offline->findCityByName(*name);
  ASSERT_NE(shown, nullptr);
  ASSERT_FALSE(shown->isDataReadyForUse());
  const std::string folder = GVFileManager::defaultManager()->versionDirectory();
  const std::string kept = shown->spelling() + ".dat";
  const std::string other = shown->spelling() == "wuhushi" ? "huainanshi.dat" : "wuhushi.dat";
  ASSERT_TRUE(createDirectory(folder).ok());
  for (const std::string& file : {kept, other}) {
    ASSERT_TRUE(writeFileAtomically(folder + "/" + file, std::string_view("ZGVN0000")).ok());
  }
  const std::vector<std::string> doomed = offline->filesToDelete();
  EXPECT_EQ(std::count(doomed.begin(), doomed.end(), kept), 0) << "the map's city " << *name << " keeps its data";
  EXPECT_EQ(std::count(doomed.begin(), doomed.end(), other), 1);
  // The statistics upload names the same city the map shows.
  const auto& cityOfTheUpload = UserOpDataManager::sharedInstance()->environment().currentCity;
  ASSERT_TRUE(cityOfTheUpload) << "the upload names no city";
  EXPECT_EQ(cityOfTheUpload(), app->baseViewController()->mapView()->currentCity());
  EXPECT_FALSE(cityOfTheUpload().empty());
  // The map data folder is the file manager's for the whole process: nothing stays for the next test.
  for (const std::string& file : {kept, other}) EXPECT_TRUE(removeItem(folder + "/" + file).ok());

  application.terminate();
  application.setDelegate(nullptr);
  UserDefaults::resetStandardForTesting();
}

}  // namespace
