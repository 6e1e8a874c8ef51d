// The application delegate's life-cycle handlers, followed on a recorder of their steps; and the
// reachability handler's network flags.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/shell/ri_zar_app_delegate.hpp"
#include "core/net_state.hpp"
#include "markers/location_overlay.hpp"
#include "offline/offline_map_data_manager.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "settings/setting_keys.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace platform;

namespace {

// Launch time in seconds. The recorder's clock starts 100 after it, which is where the 100 in
// "count I_APP_D 100" comes from.
constexpr double kLaunch = 1'700'000'000;

// Records the delegate's steps in place of the real services. Actions append one line to `calls`
// in the order they arrive, while queries answer from the public fields and leave no line, so an
// expected list names actions and their arguments but not what was asked in between.
class RecordingServices : public AppLifeCycleServices {
 public:
  std::vector<std::string> calls;
  int trackingMode = 0;
  bool flat = true;
  NetworkStatus status = ReachableViaWiFi;
  std::optional<_ZGMapPoint> userPoint;
  // A fixed time instead of the system's, so elapsed times come out exact. A test moves it by hand
  // to let time pass.
  Date clock{kLaunch + 100};
  std::optional<Date> launched{Date(kLaunch)};
  std::optional<Date> started{Date(kLaunch)};
  size_t favoritePlaces = 3, favoriteRoutes = 1;
  bool navigating = false;

  void note(std::string call) { calls.push_back(std::move(call)); }
  int userTrackingMode() override { return trackingMode; }
  // Changes the stored mode as well as recording the call: a later userTrackingMode() sees the new
  // mode, and a test can check the final mode without searching `calls`.
  void setUserTrackingMode(int mode) override {
    trackingMode = mode;
    note("setUserTrackingMode " + std::to_string(mode));
  }
  void setShowsUserLocation(bool shows) override { note(std::string("setShowsUserLocation ") + (shows ? "YES" : "NO")); }
  bool isMapFlat() override { return flat; }
  bool isNavigating() override { return navigating; }
  FavoriteCounts favoriteCounts() override { return {favoritePlaces, favoriteRoutes}; }
  std::string currentCity() override { return "合肥市"; }
  std::optional<_ZGMapPoint> userLocationPoint() override { return userPoint; }
  void setFirstDrawing() override { note("setFirstDrawing"); }
  void saveMainScreenArchive() override { note("saveMainScreenArchive"); }
  void startAnimationTimer() override { note("startAnimationTimer"); }
  void stopAnimationTimer() override { note("stopAnimationTimer"); }
  void hibernate(int level) override { note("hibernate " + std::to_string(level)); }
  void finishDrawing() override { note("glFinish"); }
  void recordRunningTimeInLocationState(int mode) override { note("time in tracking mode " + std::to_string(mode)); }
  void stopNaviTimer() override { note("stopNaviTimer"); }
  void saveSplashArchive() override { note("saveSplashArchive"); }
  void getSplashImageConfig() override { note("getSplashImageConfig"); }
  void saveSoftUpdateData() override { note("saveSoftUpdateData"); }
  void loadSoftUpdateData() override { note("loadSoftUpdateData"); }
  void checkUpdate() override { note("checkUpdate"); }
  void checkTimeintervalToAlertUpdate() override { note("checkTimeintervalToAlertUpdate"); }
  void setTrafficForceUpdate() override { note("setTrafficForceUpdate"); }
  void cancelTraffic() override { note("cancelTraffic"); }
  void synchronizeDefaults() override { note("synchronize"); }
  void setTransitionAnimationsDisabled(bool disabled) override {
    note(std::string("transitionsDisabled ") + (disabled ? "YES" : "NO"));
  }
  NetworkStatus networkStatus() override { return status; }
  Date now() override { return clock; }
  void accumulate(std::string_view key) override { note("count " + std::string(key)); }
  void accumulateStatus(std::string_view key, bool on) override {
    note("status " + std::string(key) + (on ? " YES" : " NO"));
  }
  void accumulateCount(std::string_view key, int64_t count) override {
    note("count " + std::string(key) + " " + std::to_string(count));
  }
  // Notes that a date was handed over but drops it. `started` stays at kLaunch, so appST() gives
  // the same answer before and after a return to the foreground.
  void setAppST(Date) override { note("setAppST"); }
  void setAppET(Date) override { note("setAppET"); }
  std::optional<Date> appST() override { return started; }
  std::optional<Date> appLT() override { return launched; }
  void setLastCity(std::string city) override { note("setLastCity " + city); }
  void setLastLC(std::string position) override { note("setLastLC " + position); }
  void saveUaLog() override { note("saveUaLog"); }
  void loadUaLog() override { note("loadUaLog"); }
};

// Gives each test its own delegate, wired to a recorder that the fixture also holds, so the steps
// can be read after a handler returns. The standard defaults are shared by the whole process and
// are reset on both sides of a test, so a saved tracking mode cannot reach the next one.
class LifeCycle : public ::testing::Test {
 protected:
  void SetUp() override {
    UserDefaults::resetStandardForTesting();
    delegate.setLifeCycleServices(services);
  }
  void TearDown() override { UserDefaults::resetStandardForTesting(); }

  // Declared first, so the sandbox exists before the delegate is built and is destroyed after it.
  testsupport::TemporarySandbox sandbox;
  std::shared_ptr<RecordingServices> services = std::make_shared<RecordingServices>();
  RIZarAppDelegate delegate{""};
  Application& app = Application::sharedApplication();
};

// Runs the two handlers in the order the system calls them. Resigning active stores the tracking
// mode in the defaults, and entering the background does the rest. `calls` is cleared between them
// so that the list below holds the background steps alone.
TEST_F(LifeCycle, GoingOutSavesClosesTheSessionAndStopsDrawingInOrder) {
  services->trackingMode = 2;
  delegate.applicationWillResignActive(app);
  EXPECT_EQ(UserDefaults::standard().integerForKey(kKeySaveLocationState), 2);
  services->calls.clear();
  NetStateSetCellular(false);
  delegate.applicationDidEnterBackground(app);
  // Comparing whole vectors checks the order and also that nothing extra was called. The archives
  // are written before the defaults are synchronized, the log is saved after its last entry, and
  // the animation timer stops before hibernating and the final glFinish. In setLastLC the latitude
  // comes first: map point 0,0 is the north-west corner of the Mercator square, 85.051129 north
  // and 180 west.
  const std::vector<std::string> expected = {
      "saveMainScreenArchive", "saveSplashArchive", "saveSoftUpdateData", "synchronize",
      "status I_N_S_WIFI YES", "status I_N_S_3G NO", "status I_N_S_2G NO",
      "count I_FAV_P_C 3", "count I_FAV_R_C 1",
      "time in tracking mode 2",
      "setAppET", "setLastCity 合肥市",
      // No user location: the map point 0,0.
      "setLastLC 85.051129,-180.000000",
      "count I_APP_D 100", "saveUaLog",
      "stopAnimationTimer", "hibernate 0", "glFinish",
      "transitionsDisabled YES", "stopNaviTimer", "setShowsUserLocation NO"};
  EXPECT_EQ(services->calls, expected);
}

// The monitor tells Wi-Fi from mobile, and the cellular flag then splits mobile in two: set, it
// counts as 2G; clear, as 3G. With no network none of the three lines is written, not even with
// NO.
TEST_F(LifeCycle, NetworkKindIsCountedByTheMonitorsStatus) {
  struct Case {
    NetworkStatus status;
    bool cellularFlag;
    std::vector<std::string> counted;
  };
  const Case cases[] = {
      {ReachableViaWWAN, true, {"status I_N_S_WIFI NO", "status I_N_S_3G NO", "status I_N_S_2G YES"}},
      {ReachableViaWWAN, false, {"status I_N_S_WIFI NO", "status I_N_S_3G YES", "status I_N_S_2G NO"}},
      {NotReachable, false, {}},
  };
  for (const Case& c : cases) {
    services->calls.clear();
    services->status = c.status;
    NetStateSetCellular(c.cellularFlag);
    delegate.applicationDidEnterBackground(app);
    std::vector<std::string> counted;
    for (const auto& call : services->calls) {
      // rfind with position 0 tests for a prefix. It keeps the network lines in their order and
      // drops the other background steps, which another test covers.
      if (call.rfind("status I_N_S_", 0) == 0) counted.push_back(call);
    }
    EXPECT_EQ(counted, c.counted) << c.status << " " << c.cellularFlag;
  }
  // The flag is global and outlives the fixture, so it is put back for the tests that follow.
  NetStateSetCellular(false);
}

// Both runs use the same launch date, kLaunch. The first comes 100 seconds after it and the second
// 86,401, one second more than the 86,400 of a day.
TEST_F(LifeCycle, ComingBackRestartsDrawingAndChecksForUpdatesOnlyAfterADay) {
  delegate.applicationWillEnterForeground(app);
  const std::vector<std::string> expected = {
      "transitionsDisabled NO", "setAppST", "loadSoftUpdateData", "loadUaLog", "count I_M_E_F",
      "setFirstDrawing", "startAnimationTimer", "getSplashImageConfig"};
  EXPECT_EQ(services->calls, expected) << "less than a day after the launch: no update check";

  services->calls.clear();
  services->clock = Date(kLaunch + 86'401);
  delegate.applicationWillEnterForeground(app);
  // Ends the test here if the list is too short, since reading index 3 would then be out of range.
  ASSERT_GE(services->calls.size(), 4u);
  // Index 3 held loadUaLog in the first run, so the update check comes straight after
  // loadSoftUpdateData.
  EXPECT_EQ(services->calls[3], "checkUpdate");
}

// A table of the conditions that decide the tracking mode on activation. A link that just arrived
// wins over the rest, even during navigation. Navigating with auto tracking on a flat map gives 2
// even if the user was never located; outside navigation, never having been located gives 1.
TEST_F(LifeCycle, BecomingActiveRestoresTheTrackingModeUnlessALinkJustArrived) {
  struct Case {
    const char* name;
    int trackingNow;
    bool flat;
    bool firstLocated;
    bool autoTracking;
    bool afterLink;
    int expected;
    // Last and defaulted, so the rows that are not navigating can leave it out.
    bool navigating = false;
  };
  const Case cases[] = {
      {"navigating with auto tracking on a flat map: follow with heading", 0, true, true, true, false, 2, true},
      {"navigating on a flat map, never located: still with heading", 0, true, false, true, false, 2, true},
      {"navigating after a launch URL: left alone", 0, true, true, false, true, 0, true},
      {"saved mode, located before", 0, true, true, false, false, 2},
      {"never located: follow", 0, true, false, false, false, 1},
      {"auto tracking on a tilted map", 0, false, true, true, false, 2},
      {"already following: saved mode not applied", 1, true, true, false, false, 1},
      {"after a launch URL: left alone", 0, true, false, false, true, 0},
  };
  for (const Case& c : cases) {
    // The saved mode is 2 in each case, so an expected 0 or 1 proves that it was not applied.
    UserDefaults::standard().setInteger(kKeySaveLocationState, 2);
    UserDefaults::standard().setBool(kFirstLocatedKey, c.firstLocated);
    UserDefaults::standard().setBool(kSettingAutoTrackingLocation, c.autoTracking);
    services->trackingMode = c.trackingNow;
    services->flat = c.flat;
    services->navigating = c.navigating;
    delegate.setStopAutomaticLocating(c.afterLink);
    services->calls.clear();
    delegate.applicationDidBecomeActive(app);
    EXPECT_EQ(services->trackingMode, c.expected) << c.name;
    // The user location is switched on before the tracking mode is touched, and the traffic
    // refresh comes last, whichever branch was taken.
    EXPECT_EQ(services->calls.front(), "setShowsUserLocation YES") << c.name;
    EXPECT_EQ(services->calls.back(), "setTrafficForceUpdate") << c.name;
    // The flag holds for one activation: the handler clears it, also when it suppressed the
    // restoring.
    EXPECT_FALSE(delegate.stopAutomaticLocating()) << c.name;
  }
  // The activation after the link's leaves the flag clear, so the next one restores again.
  services->trackingMode = 0;
  // The last row left this false, which would give mode 1. Set to true, it lets the saved 2 come
  // back.
  UserDefaults::standard().setBool(kFirstLocatedKey, true);
  delegate.applicationDidBecomeActive(app);
  EXPECT_EQ(services->trackingMode, 2);
}

// The traffic feed is cancelled after the archive and the defaults are written. Nothing from the
// background list, such as stopping the timer or hibernating, is repeated here.
TEST_F(LifeCycle, TerminationSavesThenStopsTheTrafficFeed) {
  delegate.applicationWillTerminate(app);
  const std::vector<std::string> expected = {"saveMainScreenArchive", "synchronize", "cancelTraffic"};
  EXPECT_EQ(services->calls, expected);
}

// Walks one delegate from mobile to no network to Wi-Fi. Each step starts from the flags the
// previous one left, so their order matters. The handler has to keep two holders of the state in
// step, the global net state and the offline map manager, and most steps look at both.
TEST(Reachability, TheKindOfNetworkResetsTheCellularPermissions) {
  testsupport::TemporarySandbox sandbox;
  RIZarAppDelegate delegate{""};
  auto monitor = NetworkReachability::reachabilityWithHostName(kReachabilityHostName);
  auto offline = OfflineMapDataManager::defaultManager();
  ASSERT_TRUE(offline);

  // The forced status is static and replaces the real network for the monitor, so the result does
  // not depend on the machine running the test.
  NetworkReachability::setForcedStatus(ReachableViaWWAN);
  delegate.updateReachabilityStatus(*monitor);
  EXPECT_TRUE(NetStateIsCellular());
  EXPECT_FALSE(NetStateIsNotReachable());
  EXPECT_TRUE(offline->is3GNetwork());

  // Cellular to none: not reachable, and the permissions given meanwhile end with the cellular flag.
  NetStateSetStreetViewCellularPermitted(true);
  // Granted after the switch to mobile, so that its loss in the next step can be seen.
  offline->setIs3GPermitted(true);
  NetworkReachability::setForcedStatus(NotReachable);
  delegate.updateReachabilityStatus(*monitor);
  EXPECT_TRUE(NetStateIsNotReachable());
  EXPECT_TRUE(offline->isNotReachable());
  EXPECT_FALSE(NetStateIsCellular());
  EXPECT_FALSE(NetStateIsStreetViewCellularPermitted());
  EXPECT_FALSE(offline->is3GPermitted());

  // None to Wi-Fi: reachable again, the permissions untouched.
  NetStateSetStreetViewCellularPermitted(true);
  NetworkReachability::setForcedStatus(ReachableViaWiFi);
  delegate.updateReachabilityStatus(*monitor);
  EXPECT_FALSE(NetStateIsNotReachable());
  // The cellular flag was already clear before this change. The permission therefore ends on
  // leaving a mobile network, not on every change of status.
  EXPECT_TRUE(NetStateIsStreetViewCellularPermitted());
  // nullopt lifts the forced status. This and the permission are global and would otherwise carry
  // over into later tests.
  NetworkReachability::setForcedStatus(std::nullopt);
  NetStateSetStreetViewCellularPermitted(false);
}

}  // namespace
