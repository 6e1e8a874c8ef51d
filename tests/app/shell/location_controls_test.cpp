// The main screen's locate-me button and tracking modes, its answers to locating, and the parts of
// navigation that live on it (the tracking button, the menu, the wait after a touch), on the real
// screen with its map over the sample city and a hand-driven clock.
#include <gtest/gtest.h>

#include <cmath>

#include "app/shell/base_view_controller.hpp"
#include "app/shell/base_view_ui_mode.hpp"
#include "app/shell/ri_zar_app_delegate.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/gl/gl_context.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/location/location.hpp"
#include "platform/ui/alert_view.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/panel_presenter.hpp"
#include "platform/ui/screen.hpp"
#include "platform/ui/window.hpp"
#include "settings/setting_keys.hpp"
#include "stats/stats_keys.hpp"
#include "stats/user_op_data_manager.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace platform;

namespace {

// Each test builds a fresh screen and drives it through its handlers, its map or posted
// notifications, then reads back the tracking mode, tilt, icons, open panels and usage counts. The
// fixture holds what the tests share: the clock, the window, the screen, a borrowed pointer to the
// screen's map and the statistics manager. A test that depends on a starting mode sets it first,
// and one that depends on a timer or animation runs the loop before checking. The statistics
// manager is shared between tests, so counts are often compared with a baseline taken just before
// the action.
const std::string kControlsMapRoot = std::string(VURN_SOURCE_DIR) + "/resources/map/";

class LocationControls : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    // The skip returns from SetUp here, so window, screen, map and statistics stay null.
    // GoogleTest still calls TearDown afterwards.
    if (!GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
    Clock::setCurrent(clock);
    UserDefaults::resetStandardForTesting();
    // Counting is on before the statistics manager is first made (by the screen's view).
    UserDefaults::standard().setBool(kKeyUserActionStatUpLoad, true);
    Application::sharedApplication().resetForTesting();
    Screen::mainScreen().setBounds({0, 0, 320, 568});
    window = std::make_shared<Window>(Rect(0, 0, 320, 568));
    // The clock, the reset defaults and the screen bounds are all in place before this, so the
    // screen is built against the test's settings.
    screen = std::make_shared<BaseViewController>(kControlsMapRoot);
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    map = screen->mapView();
    ASSERT_NE(map, nullptr);
    statistics = UserOpDataManager::sharedInstance();
  }
  void TearDown() override {
    PanelPresenter::dismissAll();
    // The screen is null when SetUp skipped, hence the guard. Otherwise its timer is stopped
    // before the fixture gives up its reference.
    if (screen) screen->stopAnimationTimer();
    screen.reset();
    window.reset();
    Clock::setCurrent(nullptr);
    UserDefaults::resetStandardForTesting();
  }

  // Turns the run loop so that the screen's timers and animations can fire. Tests that need
  // elapsed time alone call clock->advance instead.
  void run(double seconds) { RunLoop::current().runFor(seconds); }
  // Gives an empty Value when the manager has no data set, so a caller needs no null check of its
  // own.
  Value counted(std::string_view key) const {
    const Value* counts = statistics->uploadDataSet();
    return counts ? (*counts)[key] : Value();
  }
  int64_t count(std::string_view key) const { return counted(key).asInt(); }
  // The map at a tracking mode, the one before it `previous`.
  void track(int previous, int now) {
    // Starts from a mode other than `previous`, so that setting `previous` is a real change even
    // if the map was already there. For track(1, 2) the map goes through 0, 1, 2; for track(0, 1)
    // it goes through 1, 0, 1.
    map->setUserTrackingMode(previous == 0 ? 1 : 0);
    map->setUserTrackingMode(previous);
    map->setUserTrackingMode(now);
    // A failed ASSERT leaves this helper but not the calling test, which carries on with its next
    // statement.
    ASSERT_EQ(map->previousTrackingMode(), previous);
    ASSERT_EQ(map->userTrackingMode(), now);
  }
  // Posts the change without touching the map, so the screen's reaction to the notification is
  // tested apart from the map's own mode, which stays as it was.
  void postTrackingChange(int oldMode, int newMode) {
    NotificationCenter::defaultCenter().post(
        kGVUserTrackingModeDidChangeNotification,
        Value::dictionary({{"oldUserTrackingMode", oldMode}, {"newUserTrackingMode", newMode}}));
  }
  // Picks the alerts out of the open panels and passes over other kinds. The returned pointers
  // share ownership, so an alert can still be read after it is dismissed.
  std::vector<std::shared_ptr<AlertView>> alerts() const {
    std::vector<std::shared_ptr<AlertView>> shown;
    for (const auto& panel : PanelPresenter::openPanels()) {
      if (auto alert = std::dynamic_pointer_cast<AlertView>(panel)) shown.push_back(alert);
    }
    return shown;
  }
  // Opens the navigation menu and taps the item at `index` (or the cancel button).
  void tapMenuItem(int32_t index) {
    screen->handleStopNavigation();
    GVActionSheet* sheet = screen->routeNavigationActionSheet();
    ASSERT_NE(sheet, nullptr);
    // The cancel button has no index among the items, so kNotFoundIndex stands for it. Any other
    // index must be within buttons(), or at() throws.
    if (index == GVActionSheet::kNotFoundIndex) {
      sheet->handleButtonClicked(sheet->cancelButton());
    } else {
      sheet->handleButtonClicked(*sheet->buttons().at(static_cast<size_t>(index)));
    }
  }

  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  // Declared before the window and screen, so the folder is destroyed after them.
  testsupport::TemporarySandbox sandbox;
  std::shared_ptr<Window> window;
  std::shared_ptr<BaseViewController> screen;
  // Borrowed from the screen and not owned here, so it must not be used once TearDown has released
  // the screen.
  GVMapView* map = nullptr;
  std::shared_ptr<UserOpDataManager> statistics;
};

TEST_F(LocationControls, TheButtonCyclesFollowAndHeadingAndFlattensTheMapFromHeading) {
  map->setUserTrackingMode(0);
  struct Press {
    int before, after;
    bool flattens;
  };
  // Each row starts in the mode the row before it ended in, so the order matters. Mode 0 is left
  // by the first press and never returned to: 0, 1, 2, 1, 2, 1.
  const Press presses[] = {{0, 1, false}, {1, 2, false}, {2, 1, true}, {1, 2, false}, {2, 1, true}};
  for (const Press& press : presses) {
    ASSERT_EQ(map->userTrackingMode(), press.before);
    // Following with the heading tilts the map; let the tilt settle before the press.
    run(1.0);
    // Read before the press, because the flattening check proves something only if the map was
    // tilted beforehand.
    const bool tilted = map->skew() != 0;
    screen->handleLocationButton();
    run(1.0);
    EXPECT_EQ(map->userTrackingMode(), press.after) << "from " << press.before;
    if (press.flattens) {
      EXPECT_TRUE(tilted) << "heading mode tilts the map";
      EXPECT_EQ(map->skew(), 0) << "a press from heading mode flattens the map";
    }
  }
  // Either the request is still pending or a position has already arrived; which one depends on
  // timing, so both are accepted.
  EXPECT_TRUE(map->manualLocating() || map->userLocation()) << "a press locates by hand";
  EXPECT_TRUE(map->showsUserLocation());
  EXPECT_EQ(count("I_M_LOC"), 5);
  EXPECT_EQ(counted("I_M_LOC_STATUS").asString(), "0,1,2,1,2") << "the mode each press started from";
}

// The map's own gestures count in the usage statistics.
TEST_F(LocationControls, TheMapsGesturesAreCounted) {
  const int64_t before = count("I_G_2SWP_D");
  map->handleSwipe(false);
  EXPECT_EQ(count("I_G_2SWP_D"), before + 1);
}

TEST_F(LocationControls, IconsFollowTheTrackingMode) {
  struct Case {
    int mode;
    const char* locateMe;
    const char* track;  // the tool bar's tracking button: unchanged at 0
  };
  // The order carries the third row: mode 0 leaves the tracking button alone, so it still shows
  // the icon from mode 2. Were 0 to follow 1, that row would have to expect
  // navi_icon_location.png.
  const Case cases[] = {{1, "icon_map_position.png", "navi_icon_location.png"},
                        {2, "icon_map_compass.png", "navi_icon_normal.png"},
                        {0, "icon_map_location.png", "navi_icon_normal.png"},
                        {1, "icon_map_position.png", "navi_icon_location.png"}};
  map->setUserTrackingMode(0);
  for (const Case& c : cases) {
    map->setUserTrackingMode(c.mode);
    auto* button = static_cast<GVLocationButton*>(screen->locationButton());
    EXPECT_EQ(button->foregroundImage(), imageNamed(c.locateMe)) << c.mode;
    for (unsigned state : {ControlStateNormal, ControlStateHighlighted}) {
      EXPECT_EQ(screen->locationTrackButton()->imageForState(state), imageNamed(c.track)) << c.mode;
    }
  }
}

TEST_F(LocationControls, TheScreenStaysAwakeWhileFollowingOrGuiding) {
  struct Case {
    const char* name;
    bool keepScreenAlive;
    bool navigating;
    int newMode;
    bool disabledBefore;
    bool disabledAfter;
  };
  // Where the outcome should differ from the start, disabledBefore is the opposite of
  // disabledAfter, so a handler that did nothing would fail. The last row instead checks that the
  // setting keeps the timer disabled.
  const Case cases[] = {
      {"following", false, false, 1, false, true},
      {"following with heading", false, false, 2, false, true},
      {"tracking off", false, false, 0, true, false},
      {"tracking off during guidance", false, true, 0, false, true},
      {"always awake by the setting", true, false, 0, true, true},
  };
  Application& application = Application::sharedApplication();
  for (const Case& c : cases) {
    UserDefaults::standard().setBool(kSettingKeepScreenAlive, c.keepScreenAlive);
    if (c.navigating) screen->setUiMode(BaseViewUIModeNavigation);
    // Set after the switch to navigation, so whatever that switch did to the idle timer cannot
    // stand in for the notification's effect.
    application.setIdleTimerDisabled(c.disabledBefore);
    postTrackingChange(c.newMode == 0 ? 1 : 0, c.newMode);
    EXPECT_EQ(application.isIdleTimerDisabled(), c.disabledAfter) << c.name;
    if (c.navigating) screen->restoreUiMode();
  }
  // Leaving guidance with tracking already off lets the screen sleep again.
  UserDefaults::standard().setBool(kSettingKeepScreenAlive, false);
  screen->setUiMode(BaseViewUIModeNavigation);
  // Entering navigation turns tracking on, so it is switched off afterwards. Guidance alone must
  // then keep the screen awake.
  map->setUserTrackingMode(0);
  EXPECT_TRUE(application.isIdleTimerDisabled());
  screen->restoreUiMode();
  EXPECT_FALSE(application.isIdleTimerDisabled());
}

TEST_F(LocationControls, TimeInEachModeIsCountedInWholeSecondsAtEachChange) {
  map->setUserTrackingMode(0);
  // Restarts the measurement, so time spent before this point is not counted in the first
  // interval.
  statistics->updateTimeStampOfLocating();
  const int64_t off = count("I_M_L_U"), follow = count("I_M_L_F"), heading = count("I_M_L_C");
  clock->advance(7.6);
  map->setUserTrackingMode(1);
  // 7.6 s in mode 0 counts as 7, and the 3.2 s in mode 1 below as 3: fractions are dropped, not
  // rounded. The time goes to the mode being left, not the one entered.
  EXPECT_EQ(count("I_M_L_U") - off, 7);
  clock->advance(3.2);
  map->setUserTrackingMode(2);
  EXPECT_EQ(count("I_M_L_F") - follow, 3);
  // Leaving the foreground counts the mode still on.
  clock->advance(12);
  screen->recordRunningTimeInLocationState(map->userTrackingMode());
  EXPECT_EQ(count("I_M_L_C") - heading, 12);
  // A mode outside the three counts nothing, and does not restart the time either.
  clock->advance(4);
  // The 4 s are still pending after this call, so the next one adds them to mode 2: 12 + 4 = 16.
  screen->recordRunningTimeInLocationState(5);
  screen->recordRunningTimeInLocationState(2);
  EXPECT_EQ(count("I_M_L_C") - heading, 16);
}

TEST_F(LocationControls, ALocatingFailureAlertsOncePerArming) {
  struct Case {
    const char* name;
    Error error;
    bool fixBefore;
    const char* message;  // null: no alert
  };
  const Error denied{std::string(kLocationErrorDomain), LocationErrorDenied, "denied", Value()};
  const Error unknown{std::string(kLocationErrorDomain), 0, "unknown", Value()};
  const Case cases[] = {
      {"access denied", denied, false, "请打开“定位服务”来允许“Corvath地图”确定您的位置"},
      {"any other failure", unknown, false, "暂时无法确定您的位置，请稍后重试"},
      {"no error given", Error{}, false, nullptr},
      {"a fix came first", denied, true, nullptr},
  };
  for (const Case& c : cases) {
    // Arms the alert again for each row, since showing it disarms it.
    screen->setNeedsAlertLocatingFailure(true);
    if (c.fixBefore) screen->mapViewDidUpdateUserLocation(*map, *std::make_shared<GVUserLocation>());
    screen->mapViewDidFailToLocateUserWithError(*map, c.error);
    // The second failure finds the alert disarmed, so it must not add another panel.
    screen->mapViewDidFailToLocateUserWithError(*map, c.error);
    const auto shown = alerts();
    if (c.message) {
      ASSERT_EQ(shown.size(), 1u) << c.name << ": two failures, one alert";
      EXPECT_EQ(shown[0]->title(), "") << c.name;
      EXPECT_EQ(shown[0]->message(), c.message) << c.name;
      ASSERT_EQ(shown[0]->numberOfButtons(), 1) << c.name;
      EXPECT_EQ(shown[0]->buttonTitleAtIndex(0), "我知道了") << c.name;
      EXPECT_FALSE(screen->needsAlertLocatingFailure()) << c.name;
    } else {
      EXPECT_TRUE(shown.empty()) << c.name;
    }
    // Holds in all rows, including those without an alert and the one where a fix came before the
    // failure.
    EXPECT_FALSE(static_cast<GVLocationButton*>(screen->locationButton())->locationValid()) << c.name;
    // Clears this row's alert, or the next row's alerts() would count it too.
    PanelPresenter::dismissAll();
  }
}

TEST_F(LocationControls, TheTrackingButtonInNavigation) {
  struct Case {
    int previous, now;
    int result;
    bool flattens;
  };
  // From mode 1 or 2 the button switches to the other; from 0 it goes back to the mode before. So
  // {2, 0} gives 2 and {1, 0} gives 1. The rows that end in 1 must also end flat.
  const Case cases[] = {{0, 1, 2, false}, {1, 2, 1, true}, {2, 0, 2, false}, {1, 0, 1, true}};
  for (const Case& c : cases) {
    track(c.previous, c.now);
    run(1.0);
    const int64_t before = count("I_N_L_C");
    screen->handleLocationTrack();
    run(1.0);
    EXPECT_EQ(map->userTrackingMode(), c.result) << c.previous << " then " << c.now;
    if (c.flattens) {
      EXPECT_EQ(map->skew(), 0) << c.previous << " then " << c.now;
    }
    EXPECT_EQ(count("I_N_L_C") - before, 1);
  }
}

TEST_F(LocationControls, NavigationFollowsAgainFiveSecondsAfterTheLastTouchEnded) {
  screen->setUiMode(BaseViewUIModeNavigation);
  ASSERT_TRUE(map->isNavigating());
  ASSERT_EQ(map->userTrackingMode(), 2);
  // The user pans away: tracking goes off.
  map->setUserTrackingMode(0);
  // Counting from here, the touch at 3 s cancels the first wait and the release at 4 s starts a
  // new one, due at 9 s. The checks fall at 8.9 s and 9.1 s. Had the first wait survived, it would
  // have fired at 5 s and failed the earlier check.
  screen->touchesEndedEvent();
  run(3.0);
  screen->touchesBeganEvent();
  EXPECT_FALSE(screen->hasNaviTimer()) << "a touch stops the wait";
  run(1.0);
  screen->touchesEndedEvent();
  run(4.9);
  EXPECT_EQ(map->userTrackingMode(), 0) << "4.9 s after the last touch ended";
  run(0.2);
  EXPECT_EQ(map->userTrackingMode(), 2) << "the mode before the pan";
  EXPECT_FALSE(screen->hasNaviTimer());

  // A wait still running when guidance ends does not make the map follow afterwards.
  map->setUserTrackingMode(0);
  screen->touchesEndedEvent();
  screen->restoreUiMode();
  // Longer than the five-second wait, so a timer that outlived guidance would have fired by now.
  run(6.0);
  EXPECT_EQ(map->userTrackingMode(), 0);
}

TEST_F(LocationControls, TheMapReportsTouchesOnlyDuringNavigationWithoutTracking) {
  struct Case {
    bool navigating;
    int mode;
    bool reported;
  };
  const Case cases[] = {{true, 0, true}, {false, 0, false}};
  for (const Case& c : cases) {
    map->setNavigating(c.navigating);
    map->setUserTrackingMode(c.mode);
    // The wait serves as a probe: a touch that reaches the screen stops it, so a missing timer
    // afterwards means the map reported the touch.
    screen->startNaviTimer();
    map->touchesBegan({}, nullptr);
    EXPECT_EQ(!screen->hasNaviTimer(), c.reported) << c.navigating;
    screen->stopNaviTimer();
  }
  map->setNavigating(false);
}

TEST_F(LocationControls, NavigationMenuCountsEachItemAndActs) {
  struct Case {
    const char* name;
    bool satelliteBefore;
    int32_t index;
    const char* key;
    bool satelliteAfter;
  };
  // Item 2 counts under a key that depends on the state it was tapped in: ITEM2 when satellite was
  // on, ITEM4 when it was off. Cancel has a key of its own and leaves the map as it was.
  const Case cases[] = {
      {"route overview", false, 0, "I_NAV_MENU_ITEM0", false},
      {"route details", false, 1, "I_NAV_MENU_ITEM1", false},
      {"satellite off", true, 2, "I_NAV_MENU_ITEM2", false},
      {"satellite on", false, 2, "I_NAV_MENU_ITEM4", true},
      {"cancel", true, GVActionSheet::kNotFoundIndex, "I_NAV_MENU_ITEM5", true},
  };
  for (const Case& c : cases) {
    // Set before the menu opens, because the satellite item is named from the map's state.
    map->setSateliteMode(c.satelliteBefore);
    const int64_t menu = count("I_NAV_MENU"), item = count(c.key);
    tapMenuItem(c.index);
    EXPECT_EQ(count("I_NAV_MENU") - menu, 1) << c.name;
    EXPECT_EQ(count(c.key) - item, 1) << c.name;
    EXPECT_EQ(map->sateliteMode(), c.satelliteAfter) << c.name;
    EXPECT_EQ(screen->routeNavigationActionSheet(), nullptr) << c.name << ": the tapped menu is gone";
  }
  map->setSateliteMode(false);

  // Leaving navigation from the menu returns to the mode it came from.
  screen->setUiMode(BaseViewUIModeSearchAround);
  screen->setUiMode(BaseViewUIModeNavigation);
  // Set beforehand, so the check below shows that leaving navigation clears it.
  UserDefaults::standard().setBool("kRouteNavigationFromPoiDetail", true);
  tapMenuItem(3);
  EXPECT_EQ(count("I_NAV_MENU_ITEM3"), 1);
  EXPECT_EQ(screen->uiMode(), BaseViewUIModeSearchAround);
  EXPECT_FALSE(UserDefaults::standard().boolForKey("kRouteNavigationFromPoiDetail"));
  EXPECT_FALSE(map->isNavigating());
}

TEST_F(LocationControls, TheMenuNamesTheSatelliteItemByTheMapsState) {
  for (bool satellite : {false, true}) {
    map->setSateliteMode(satellite);
    screen->handleStopNavigation();
    // The order matches the indices tapMenuItem takes: 3 leaves navigation. The cancel button is
    // not among the titles.
    const std::vector<std::string> expected = {"路线概览", "方案详情", satellite ? "关闭卫星地图" : "打开卫星地图",
                                               "退出导航"};
    EXPECT_EQ(screen->routeNavigationActionSheet()->titles(), expected);
  }
}

TEST_F(LocationControls, OneNavigationMenuAtATime) {
  // The statistics outlive a test in one process: counts from before are the baseline.
  std::vector<int64_t> before;
  for (int n = 0; n <= 5; ++n) before.push_back(count("I_NAV_MENU_ITEM" + std::to_string(n)));
  screen->handleStopNavigation();
  // Shares ownership of the first menu, so it can still be examined after the second replaces it.
  std::shared_ptr<View> first = screen->routeNavigationActionSheet()->shared_from_this();
  screen->handleStopNavigation();
  GVActionSheet* second = screen->routeNavigationActionSheet();
  EXPECT_NE(second, first.get());
  EXPECT_EQ(first->superview(), nullptr) << "the older menu went";
  // With no delegate left, the replaced menu has nobody to report a choice to.
  EXPECT_EQ(static_cast<GVActionSheet&>(*first).delegate(), nullptr);
  int sheets = 0;
  for (const auto& subview : screen->view()->subviews()) sheets += dynamic_cast<GVActionSheet*>(subview.get()) != nullptr;
  EXPECT_EQ(sheets, 1);
  for (int n = 0; n <= 5; ++n) {
    EXPECT_EQ(count("I_NAV_MENU_ITEM" + std::to_string(n)), before[static_cast<size_t>(n)]) << "the older menu reported nothing";
  }
  // Leaving navigation closes the open menu the same way.
  screen->setUiMode(BaseViewUIModeNavigation);
  screen->handleStopNavigation();
  std::shared_ptr<View> open = screen->routeNavigationActionSheet()->shared_from_this();
  screen->restoreUiMode();
  EXPECT_EQ(open->superview(), nullptr);
  EXPECT_EQ(screen->routeNavigationActionSheet(), nullptr);
}

TEST_F(LocationControls, ShowRouteNavigationEntersLeavesOrIgnores) {
  auto& center = NotificationCenter::defaultCenter();
  // The notification's object decides: true enters navigation, false leaves it, and none changes
  // nothing. The post without an object is repeated during navigation to show that it does not
  // toggle the mode.
  center.post("GVShowRouteNavigationNotification");
  EXPECT_EQ(screen->uiMode(), BaseViewUIModeMain) << "no object: nothing";
  center.post("GVShowRouteNavigationNotification", Value(true));
  EXPECT_EQ(screen->uiMode(), BaseViewUIModeNavigation);
  EXPECT_TRUE(screen->isNavigating());
  EXPECT_FALSE(screen->routeNavigationToolbar()->isHidden());
  // The tool bar rises from below the screen over half a second.
  run(0.6);
  const Rect bar = screen->routeNavigationToolbar()->frame();
  // The bar's bottom edge meets the bottom of the view once the rise has ended; the run above
  // outlasts the half second by 0.1 s.
  EXPECT_EQ(bar.y() + bar.height(), screen->view()->bounds().height());
  EXPECT_EQ(screen->routeNavigationToolbar()->viewWithTag(1)->layer().opacity(), 0);
  EXPECT_EQ(screen->routeNavigationToolbar()->viewWithTag(2)->layer().opacity(), 1);
  center.post("GVShowRouteNavigationNotification");
  EXPECT_EQ(screen->uiMode(), BaseViewUIModeNavigation) << "no object: nothing";
  center.post("GVShowRouteNavigationNotification", Value(false));
  EXPECT_EQ(screen->uiMode(), BaseViewUIModeMain);
  EXPECT_FALSE(screen->isNavigating());
  EXPECT_TRUE(screen->routeNavigationToolbar()->isHidden());
}

}  // namespace
