// The main screen's floating tool bar, its layer switches, the traffic switch, the entries into
// other features and the alerts the screen answers, on a screen without a map (no map data: no
// city, so no traffic data either) in a window, with a hand-driven clock.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "app/shell/badge_chain_manager.hpp"
#include "app/shell/base_view_controller.hpp"
#include "app/shell/base_view_ui_mode.hpp"
#include "app/shell/introduce_view_controller.hpp"
#include "app/shell/kx_frame_ui_navigation_controller.hpp"
#include "core/gv_file_manager.hpp"
#include "core/server_addresses.hpp"
#include "map/view/traffic_data_manager.hpp"
#include "markers/location_overlay.hpp"
#include "offline/offline_map_data_manager.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/gl/gl_context.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/alert_view.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/panel_presenter.hpp"
#include "platform/ui/screen.hpp"
#include "platform/ui/url_scheme_registry.hpp"
#include "route/route_result_manager.hpp"
#include "stats/software_version_manager.hpp"
#include "stats/stats_keys.hpp"
#include "stats/user_op_data_manager.hpp"
#include "tests/app/shell/main_screen_in_window.hpp"
#include "tests/platform/ui/ui_test_support.hpp"
#include "tests/support/refused_port.hpp"
#include "tests/support/service_process.hpp"
#include "tests/support/temporary_folder.hpp"
#include "widgets/gv_toast_view.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

namespace {

constexpr double kWidth = 320;

// Puts a real main screen in a window and gives the tests short ways to its tool bar, alerts,
// toasts and action counts. Time moves through wait(), so animations and delays stand still
// between calls. The traffic switch, the defaults, the badges and the static builders are shared
// by the whole process, so whatever a test changes there has to be put back.
class MainScreenToolBar : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    UserDefaults::resetStandardForTesting();
    // Set after the reset, which would otherwise drop it; the counts read by count() are the ones
    // gathered for upload.
    UserDefaults::standard().setBool(kKeyUserActionStatUpLoad, true);
    Screen::mainScreen().setBounds({0, 0, 320, 568});
    TrafficDataManager::defaultManager()->setOn(false);
    GVFileManager::defaultManager()->setV1DataExist(false);
    // The map folder is handed over with a trailing slash. With mapRoot empty the sandbox's own
    // folder is used, which holds no map data.
    auto main = std::make_shared<BaseViewController>(mapRoot.empty() ? sandbox.root().string() + "/" : mapRoot);
    // The provider hands out the fixture's facts as they are at each call, so a test changes a
    // field and then has the screen lay itself out again.
    main->setLayoutFactsProvider([this] { return facts; });
    app.open(std::move(main));
    screen = app.screen;
    navigation = app.navigation;
    window = app.window;
    settle();
  }
  // The fixture's own references go before app.close(), so they do not keep the screen or the
  // window alive past the closing. The traffic switch and the defaults are reset last, after the
  // screen that uses them is gone.
  void TearDown() override {
    window.reset();
    navigation.reset();
    screen.reset();
    app.close();
    UiTest::TearDown();
    TrafficDataManager::defaultManager()->setOn(false);
    UserDefaults::resetStandardForTesting();
  }

  // Gives 0 when nothing has been gathered yet. The figures are running totals, so tests compare
  // differences, not the values themselves.
  static int64_t count(std::string_view key) {
    const Value* counts = UserOpDataManager::sharedInstance()->uploadDataSet();
    return counts ? (*counts)[key].asInt() : 0;
  }
  // The counts of `keys` an action adds.
  std::map<std::string, int64_t> countsAdded(const std::vector<std::string>& keys, const std::function<void()>& action) {
    // Only the listed keys are watched. An action that adds to some other key goes unnoticed, so a
    // test lists the keys that must stay unchanged as well.
    std::map<std::string, int64_t> before;
    for (const auto& key : keys) before[key] = count(key);
    action();
    std::map<std::string, int64_t> added;
    for (const auto& key : keys) {
      // Keys that did not change are left out: a count going from 3 to 5 gives 2, one staying at 3
      // gives no entry. Comparing the whole map therefore also proves that the other watched keys
      // did not move.
      if (const int64_t n = count(key) - before[key]) added[key] = n;
    }
    return added;
  }
  // The pointers do not own the alerts; the presenter's panels do. Use them before the panels are
  // dismissed.
  static std::vector<AlertView*> openAlerts() {
    std::vector<AlertView*> alerts;
    for (const auto& panel : PanelPresenter::openPanels()) {
      if (auto* alert = dynamic_cast<AlertView*>(panel.get())) alerts.push_back(alert);
    }
    return alerts;
  }
  // Looks at the direct subviews only and takes the first toast found. Null is how the tests see
  // that there is none.
  static GVToastView* toastIn(View& view) {
    for (const auto& subview : view.subviews()) {
      if (auto* toast = dynamic_cast<GVToastView*>(subview.get())) return toast;
    }
    return nullptr;
  }

  View& bar() { return *screen->popSettingView(); }
  // Reads the hidden flag alone, which is cleared as soon as the opening starts. To tell a moving
  // bar from a resting one, ask isAnimatingFloatToolBar().
  bool barShown() { return !bar().isHidden(); }

  testsupport::TemporarySandbox sandbox;
  // Empty: a folder without map data.
  std::string mapRoot;
  // The defaults describe the plain map, with no results listed. Changing them has no effect until
  // the screen lays out again.
  BaseViewLayoutFacts facts;
  shelltest::MainScreenInWindow app;
  // Shorthands for what app opened. They share ownership with it, which is why TearDown lets go of
  // them first.
  std::shared_ptr<BaseViewController> screen;
  std::shared_ptr<KXFrameUINavigationController> navigation;
  std::shared_ptr<Window> window;
};

TEST_F(MainScreenToolBar, OpensAndClosesOutOfTheMoreButtonDroppingRequestsWhileItMoves) {
  // The first appearance closed the tool bar that view loading left "expanded".
  EXPECT_FALSE(screen->isFloatToolBarExpanded());
  EXPECT_FALSE(barShown());
  // Taken while the bar is closed; the expected frame below is worked out from it.
  const double containerX = screen->moreButtonContainer()->frame().x();

  EXPECT_EQ(countsAdded({"I_M_MORE"}, [&] {
              screen->moreButton()->sendActionsForControlEvents(ControlEventTouchUpInside);
              EXPECT_TRUE(screen->isFloatToolBarExpanded()) << "expanded as the opening starts";
              EXPECT_TRUE(screen->isAnimatingFloatToolBar());
              EXPECT_TRUE(barShown());
              wait(0.05);
              // The second tap falls within the 0.15-s opening: counted, but the bar keeps opening.
              screen->moreButton()->sendActionsForControlEvents(ControlEventTouchUpInside);
              EXPECT_TRUE(screen->isFloatToolBarExpanded());
            }),
            (std::map<std::string, int64_t>{{"I_M_MORE", 2}}));
  // With the 0.05 s above this makes 0.25 s, well past the 0.15-s opening. Had the second tap
  // reversed or queued anything, the bar would not rest open here.
  wait(0.2);
  EXPECT_TRUE(screen->isFloatToolBarExpanded());
  EXPECT_FALSE(screen->isAnimatingFloatToolBar());
  EXPECT_TRUE(barShown()) << "it ends open";
  // From containerX - 256 and 312 wide, the bar ends at containerX + 56, so it reaches under the
  // more button.
  EXPECT_EQ(bar().frame(), Rect(containerX - 256, POISearchController::kBarHeight, 312, 102))
      << "below the search bar, left of the more button";
  // The anchor is a fraction of the bar's size: 292 of 312 points across, on the top edge. Scaling
  // keeps that point still, and it lies at containerX - 256 + 292 = containerX + 36, which must be
  // the button's centre. A change to the bar's width or offset has to change the anchor with it.
  EXPECT_EQ(bar().layer().anchorPoint(), (Point{292.0 / 312, 0}));
  // It grew out of the more button: the anchor lies under the button's centre.
  EXPECT_EQ(bar().frame().x() + 292, screen->moreButtonContainer()->frame().x() + screen->moreButton()->frame().midX());

  // The map's touch (or a swipe, or the search field) closes it.
  NotificationCenter::defaultCenter().post(kGVHidePopSettingViewNotification);
  EXPECT_TRUE(screen->isAnimatingFloatToolBar());
  EXPECT_TRUE(screen->isFloatToolBarExpanded()) << "still expanded until the closing ends";
  wait(0.2);
  EXPECT_FALSE(screen->isFloatToolBarExpanded());
  EXPECT_FALSE(barShown());

  // Hiding what is hidden starts nothing.
  screen->hidePopSettingView();
  EXPECT_FALSE(screen->isAnimatingFloatToolBar());
  EXPECT_FALSE(screen->isFloatToolBarExpanded());
  // Closing requested without animation is done at once.
  screen->layoutFloatingToolBar(true, false);
  EXPECT_TRUE(barShown());
  EXPECT_FALSE(screen->isAnimatingFloatToolBar());
  screen->layoutFloatingToolBar(false, false);
  EXPECT_FALSE(barShown());
}

TEST_F(MainScreenToolBar, HangsBelowThePopUpSettingsButtonWhileItsContainerShows) {
  struct Case {
    const char* name;
    int mode;
    int placeResults;
    int placeCardState;
    bool containerShown;
  };
  // The container needs the main mode, listed results and the mini card together. Only the second
  // row has all three; every other row lacks at least one.
  const Case cases[] = {
      {"the plain map", BaseViewUIModeMain, 0, 0, false},
      {"results listed, the card mini", BaseViewUIModeMain, 3, 1, true},
      {"results listed, the card half open", BaseViewUIModeMain, 3, 2, false},
      {"navigation", BaseViewUIModeNavigation, 3, 1, false},
  };
  for (const Case& c : cases) {
    // The facts and the mode are set before showPopSettingButton(), which decides from them.
    // Despite its name that call also hides the container, as three of the rows expect.
    facts.placeResultCount = c.placeResults;
    facts.placeCardState = c.placeCardState;
    if (screen->uiMode() != c.mode) screen->setUiMode(c.mode);
    screen->showPopSettingButton();
    EXPECT_EQ(!screen->popSettingButtonContainer()->isHidden(), c.containerShown) << c.name;
    screen->layoutFloatingToolBar(true, false);
    // The bar hangs from the container's lower edge while that shows, and from the search bar's
    // lower edge otherwise.
    const double top = c.containerShown ? screen->popSettingButtonContainer()->frame().maxY()
                                        : screen->searchController().view()->frame().maxY();
    EXPECT_EQ(bar().frame().y(), top) << c.name;
    screen->layoutFloatingToolBar(false, false);
    // Goes back to the main mode, so each row enters its own mode from the same start.
    if (screen->uiMode() != BaseViewUIModeMain) screen->restoreUiMode();
  }

  // An open tool bar follows the container, and the taxi mode closes it.
  facts.placeResultCount = 3;
  facts.placeCardState = 1;
  screen->layoutFloatingToolBar(true, false);
  // The card goes from mini to half open while the bar is open. The bar is not laid out again
  // here: showPopSettingButton() has to move it along with the container it hides.
  facts.placeCardState = 2;
  screen->showPopSettingButton();
  EXPECT_EQ(bar().frame().y(), POISearchController::kBarHeight) << "back below the search bar";
  screen->setUiMode(BaseViewUIModeTaxi);
  // Time for the closing to run out, since the bar stays expanded until its animation ends.
  wait(0.2);
  EXPECT_TRUE(screen->popSettingButtonContainer()->isHidden());
  EXPECT_FALSE(barShown());
}

TEST_F(MainScreenToolBar, TheSwitchesShowTheLayersAsTheyAreWhenItOpens) {
  // Set straight on the manager, without the screen's own switch, so the buttons can only know of
  // it by reading the state when the bar opens.
  TrafficDataManager::defaultManager()->setOn(true);
  screen->layoutFloatingToolBar(true, false);
  EXPECT_TRUE(screen->trafficMainButton()->isSelected());
  EXPECT_TRUE(screen->trafficImageView()->isHighlighted());
  // Without a map there is neither tilt nor satellite.
  EXPECT_FALSE(screen->threeDMapMainButton()->isSelected());
  EXPECT_FALSE(screen->threeDMapImageView()->isHighlighted());
  EXPECT_FALSE(screen->sateliteMainButton()->isSelected());
  EXPECT_FALSE(screen->sateliteImageView()->isHighlighted());
  // Closed and opened again, because the opening is where the switches are brought up to date.
  screen->layoutFloatingToolBar(false, false);
  TrafficDataManager::defaultManager()->setOn(false);
  screen->layoutFloatingToolBar(true, false);
  EXPECT_FALSE(screen->trafficMainButton()->isSelected());
  EXPECT_FALSE(screen->trafficImageView()->isHighlighted());
}

TEST_F(MainScreenToolBar, TrafficInACityWithoutTrafficDataIsRefusedWithAnAlert) {
  const std::vector<std::string> keys = {"I_NAV_TRAFFIC_ON", "I_NAV_TRAFFIC_OFF", "I_MR_TFC", "I_MR_TFN"};
  // The tap is counted although the switch is refused. I_MR_TFC, which goes with traffic really
  // coming on, must be missing.
  EXPECT_EQ(countsAdded(keys, [&] { screen->trafficButton()->sendActionsForControlEvents(ControlEventTouchUpInside); }),
            (std::map<std::string, int64_t>{{"I_NAV_TRAFFIC_ON", 1}}));
  EXPECT_FALSE(TrafficDataManager::defaultManager()->on());
  EXPECT_EQ(toastIn(*screen->view()), nullptr) << "no toast";
  // The refusal is an alert with one button and no message, and the traffic button keeps its
  // normal picture.
  auto alerts = openAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->title(), "当前城市暂时不支持实时路况");
  EXPECT_EQ(alerts[0]->message(), "");
  ASSERT_EQ(alerts[0]->numberOfButtons(), 1);
  EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "我知道了");
  EXPECT_EQ(screen->trafficButton()->imageForState(ControlStateNormal), imageNamed("icon_traffic_normal.png"));
  // Here the result true means refused, not switched on; turning off below returns false.
  EXPECT_TRUE(screen->switchTrafficOn(true)) << "refused";

  // Turning off is never refused: toasted and counted.
  EXPECT_EQ(countsAdded(keys, [&] { EXPECT_FALSE(screen->switchTrafficOn(false)); }),
            (std::map<std::string, int64_t>{{"I_NAV_TRAFFIC_OFF", 1}, {"I_MR_TFN", 1}}));
  GVToastView* toast = toastIn(*screen->view());
  ASSERT_NE(toast, nullptr);
  EXPECT_EQ(toast->textLabel().text(), "已关闭实时路况");
  // The toast's own 0.5 s, the extra time it takes to hide, and a tenth of a second to spare.
  wait(0.5 + GVToastView::kExtraHideSeconds + 0.1);
  EXPECT_EQ(toastIn(*screen->view()), nullptr) << "gone after its time";
}

TEST_F(MainScreenToolBar, TheToolBarsLayerSwitchesCloseItAndCountWhatTheySwitch) {
  // The map (when an OpenGL ES context can be made) shows no city: traffic is refused. Without a
  // map the 3D and satellite switches have nothing to switch and count nothing.
  GVMapView* map = screen->mapView();
  using Counts = std::map<std::string, int64_t>;
  // A row names its button by the getter, called on the screen when the row runs. The expected
  // counts depend on whether a map could be made, so the same table serves both cases.
  struct Case {
    const char* name;
    Button* (BaseViewController::*button)() const;
    Counts counted;
  };
  // The rows build on one another: "3D off" presses the button that "3D on" pressed, and so do the
  // two satellite rows. Reordering them or dropping one turns the later presses around.
  const Case cases[] = {
      {"traffic", &BaseViewController::trafficMainButton, {{"I_NAV_TRAFFIC_ON", 1}}},
      {"3D on", &BaseViewController::threeDMapMainButton, map ? Counts{{"I_ML_3D_ON", 1}} : Counts{}},
      {"3D off", &BaseViewController::threeDMapMainButton, map ? Counts{{"I_ML_3D_OFF", 1}} : Counts{}},
      {"satellite on", &BaseViewController::sateliteMainButton, map ? Counts{{"I_ML_SAT_ON", 1}} : Counts{}},
      {"satellite off", &BaseViewController::sateliteMainButton, map ? Counts{{"I_ML_SAT_OFF", 1}} : Counts{}},
  };
  for (const Case& c : cases) {
    // Opened afresh for each row, as every switch closes the bar.
    screen->layoutFloatingToolBar(true, false);
    // Flattening while following with the heading falls back to plain following.
    if (map && std::string(c.name) == "3D off") map->setUserTrackingMode(2);
    const auto counted = countsAdded({"I_NAV_TRAFFIC_ON", "I_ML_3D_ON", "I_ML_3D_OFF", "I_ML_SAT_ON", "I_ML_SAT_OFF"},
                                     [&] { (screen.get()->*c.button)()->sendActionsForControlEvents(ControlEventTouchUpInside); });
    EXPECT_EQ(counted, c.counted) << c.name;
    // Lets both the bar's closing and the change of the map's tilt finish before either is
    // checked.
    wait(1);
    EXPECT_FALSE(barShown()) << c.name;
    if (map && std::string(c.name) == "3D on") {
      EXPECT_NE(map->skew(), 0) << "tilted";
    }
    if (map && std::string(c.name) == "3D off") {
      EXPECT_EQ(map->skew(), 0) << "flat again";
      EXPECT_EQ(map->userTrackingMode(), 1);
    }
    if (map && std::string(c.name) == "satellite on") {
      EXPECT_TRUE(map->sateliteMode());
    }
    if (map && std::string(c.name) == "satellite off") {
      EXPECT_FALSE(map->sateliteMode());
    }
    // The refused traffic switch leaves its alert open; it is taken away so that it does not stay
    // over the following rows.
    PanelPresenter::dismissAll();
  }
  EXPECT_EQ(screen->getTablebarId(), TablebarIdMap) << "the satellite switch selected the current tab again";
}

TEST_F(MainScreenToolBar, EntriesCountTapTheirBadgesAndPresentThePluggedScreen) {
  // An entry, the counts it adds and the screen it may present. Without a screen value no builder
  // is plugged in, and with an empty chain the badge is not looked at, so its -1 is never used.
  struct Case {
    const char* name;
    void (BaseViewController::*action)();
    std::optional<BaseViewController::EntryScreen> screen;
    std::map<std::string, int64_t> counted;
    std::string chain;  // whose mark the entry clears
    int badge;
  };
  const Case cases[] = {
      {"option", &BaseViewController::handleOptionButton, std::nullopt, {{"I_M_OPT", 1}}, "", -1},
      {"me page", &BaseViewController::handlePopSettingButton, BaseViewController::EntryScreen::UserPage,
       {{"I_M_MORE_SET", 1}}, "", -1},
      {"offline cities", &BaseViewController::handleCityButton, BaseViewController::EntryScreen::OfflineCityList,
       {{"I_M_DOWN", 1}}, std::string(GVBadgeChainOfflineCity), BaseViewController::kBadgeCity},
      {"new map data", &BaseViewController::handleDownLoadNewMapData, BaseViewController::EntryScreen::OfflineCityList,
       {{"I_M_DOWN", 1}}, std::string(GVBadgeChainOfflineCity), BaseViewController::kBadgeCity},
      {"street view", &BaseViewController::handleStreetButton, BaseViewController::EntryScreen::StreetviewRecommend,
       {}, std::string(GVBadgeChainStreetViewRecommend), BaseViewController::kBadgeStreetView},
  };
  const std::vector<std::string> keys = {"I_M_OPT", "I_M_MORE_SET", "I_M_DOWN", "I_FM_CNT"};
  auto badges = BadgeChainManager::defaultManager();
  // The whole table runs twice. Without a builder an entry must still count and clear its mark but
  // present nothing; with one it must also present the built screen.
  for (bool plugged : {false, true}) {
    for (const Case& c : cases) {
      const std::string what = std::string(c.name) + (plugged ? ", plugged" : ", not plugged");
      std::shared_ptr<ViewController> built;
      if (c.screen && plugged) {
        // The builder keeps what it made in built, so the check below can ask for that very object
        // on top of the stack.
        BaseViewController::setEntryScreenBuilder(*c.screen, [&built] { return built = std::make_shared<ViewController>(); });
      }
      if (!c.chain.empty()) {
        // Turned on anew for every row, since an entry clears its mark. The assertion that the
        // mark shows first is what gives the later "hidden" its meaning.
        badges->turnOnChain(c.chain);
        ASSERT_FALSE(badges->hiddenForBadge(c.badge)) << what;
      }
      EXPECT_EQ(countsAdded(keys, [&] { (screen.get()->*c.action)(); }), c.counted) << what;
      if (!c.chain.empty()) {
        EXPECT_TRUE(badges->hiddenForBadge(c.badge)) << what << ": the mark is cleared";
      }
      // The screen presents from the navigation controller it lies in.
      ViewController* presented = navigation->presentedViewController();
      if (built) {
        // The built screen is not presented bare: it comes as the top of a navigation controller
        // of its own, sliding up from below.
        auto* wrapper = dynamic_cast<KXFrameUINavigationController*>(presented);
        ASSERT_NE(wrapper, nullptr) << what;
        EXPECT_EQ(wrapper->topViewController(), built.get()) << what;
        EXPECT_EQ(wrapper->modalTransitionStyle(), ModalTransitionStyle::CoverVertical) << what;
        // Dismissed without animation, so the next row again starts with nothing presented.
        navigation->dismissViewControllerAnimated(false);
        settle();
      } else {
        EXPECT_EQ(presented, nullptr) << what << ": nothing to show in this build";
      }
      // The builders are static and outlast this screen. An empty one unplugs the entry before the
      // next row, and before built goes out of scope.
      if (c.screen) BaseViewController::setEntryScreenBuilder(*c.screen, {});
    }
  }
}

// The entry buttons down the map's right edge reach their entries by a tap, carry the marks of
// their badge ids, and show on the plain map only.
TEST_F(MainScreenToolBar, EntryButtonsOpenTheirEntriesAndCarryTheirMarks) {
  using Entry = BaseViewController::EntryButton;
  // Counts how often the location-share list was asked to open. Only the find-TA entry does so,
  // through the hook set here.
  int lists = 0;
  BaseViewController::LocationShareHooks hooks;
  hooks.openList = [&lists](BaseViewController&) { ++lists; };
  BaseViewController::setLocationShareHooks(hooks);
  // A row without a chain stands for an entry that has no mark at all, which is checked as a null
  // mark, not as a hidden one.
  struct Case {
    Entry entry;
    const char* title;
    std::map<std::string, int64_t> counted;
    const char* chain;  // the chain whose mark the entry shows; none for the favourites
    int badge;
    int listsOpened;
  };
  const Case cases[] = {
      {Entry::OfflineCities, "离线", {{"I_M_DOWN", 1}}, GVBadgeChainOfflineCity.data(), BaseViewController::kBadgeCity, 0},
      {Entry::StreetView, "街景", {}, GVBadgeChainStreetViewRecommend.data(), BaseViewController::kBadgeStreetView, 0},
      {Entry::Favorites, "收藏", {{"I_FM_CNT", 1}}, nullptr, -1, 0},
      {Entry::FindTA, "共享", {}, GVBadgeChainFindTA.data(), BaseViewController::kBadgeFindTA, 1},
  };
  auto badges = BadgeChainManager::defaultManager();
  const std::vector<std::string> keys = {"I_M_DOWN", "I_FM_CNT"};
  for (const Case& c : cases) {
    Button* button = screen->entryButton(c.entry);
    ASSERT_NE(button, nullptr) << c.title;
    EXPECT_EQ(button->currentTitle(), c.title);
    // Being in the window, not merely existing, is what makes the button reachable.
    EXPECT_EQ(button->window(), window.get()) << c.title << ": on the map";
    View* mark = screen->entryMark(c.entry);
    if (c.chain) {
      ASSERT_NE(mark, nullptr) << c.title;
      // Shown by turning the chain on alone, with no layout call: the mark follows its chain.
      badges->turnOnChain(c.chain);
      EXPECT_FALSE(mark->isHidden()) << c.title << ": new content shows";
    } else {
      EXPECT_EQ(mark, nullptr) << c.title;
    }
    // Back to zero for each row, so listsOpened is that row's own number and not a running total.
    lists = 0;
    EXPECT_EQ(countsAdded(keys, [&] { button->sendActionsForControlEvents(ControlEventTouchUpInside); }), c.counted)
        << c.title;
    EXPECT_EQ(lists, c.listsOpened) << c.title;
    // The offline and street-view entries clear their marks; find TA's stays until its chain goes.
    if (c.chain && c.badge != BaseViewController::kBadgeFindTA) {
      EXPECT_TRUE(mark->isHidden()) << c.title;
    }
    // Leaves whatever the entry may have pushed, so the next button is pressed on the map again.
    navigation->popToRootViewControllerAnimated(false);
    settle();
  }
  // Hiding the chain is what removes this mark; tapping the entry above did not have to.
  badges->hideChain(GVBadgeChainFindTA);
  EXPECT_TRUE(screen->entryMark(Entry::FindTA)->isHidden());
  badges->turnOnChain(GVBadgeChainUpgrading);
  EXPECT_FALSE(screen->settingMark()->isHidden()) << "the settings entry's mark (badge id 1)";
  badges->hideChain(GVBadgeChainUpgrading);
  EXPECT_TRUE(screen->settingMark()->isHidden());

  // On the plain map only, as its search bar.
  for (int mode : {BaseViewUIModeLocationShare, BaseViewUIModeRouteResult, BaseViewUIModeTaxi}) {
    // Each mode is entered from the plain map and left again, so the bar is checked both for going
    // and for coming back.
    screen->setUiMode(mode);
    EXPECT_TRUE(screen->entryBar()->isHidden()) << "mode " << mode;
    screen->restoreUiMode();
    EXPECT_FALSE(screen->entryBar()->isHidden()) << "back from mode " << mode;
  }
  // The hook holds a reference to the local counter, so it has to be removed before the test
  // returns.
  BaseViewController::setLocationShareHooks({});
}

TEST_F(MainScreenToolBar, FavouritesAndRouteSearchArePushedOntoTheMap) {
  // Without a builder the press is still counted, but the stack stays as it was.
  EXPECT_EQ(countsAdded({"I_FM_CNT"}, [&] { screen->collectButtonEvent(); }),
            (std::map<std::string, int64_t>{{"I_FM_CNT", 1}}));
  EXPECT_EQ(navigation->topViewController(), screen.get()) << "no favourites screen in this build";

  auto favourites = std::make_shared<ViewController>();
  // Favourites are pushed onto the map's own navigation stack, unlike the entries that are
  // presented over it. The builder refers to a local, so it is taken out below.
  BaseViewController::setEntryScreenBuilder(BaseViewController::EntryScreen::Favorites, [&] { return favourites; });
  screen->collectButtonEvent();
  wait(1);
  EXPECT_EQ(navigation->topViewController(), favourites.get());
  navigation->popViewControllerAnimated(false);
  BaseViewController::setEntryScreenBuilder(BaseViewController::EntryScreen::Favorites, {});

  // Every press of the route button counts and pushes a new route search screen.
  std::vector<std::string> counted;
  // Route presses are followed through this hook and not through count(). It sees every key
  // reported while it is set, so the exact list compared below also shows that nothing else was
  // reported.
  GVUserActionStatistics::setCounter([&counted](std::string_view key) { counted.emplace_back(key); });
  screen->handleRouteButton();
  EXPECT_EQ(navigation->topViewController(), screen.get()) << "no route search screen in this build";
  int built = 0;
  RouteResultManager::setRouteSearchScreenBuilder([&built] {
    ++built;
    return std::make_shared<ViewController>();
  });
  // After the builder is set, each press makes another screen; the one already on top is not used
  // again.
  screen->handleRouteButton();
  wait(1);
  ViewController* first = navigation->topViewController();
  screen->handleRouteButton();
  wait(1);
  EXPECT_NE(navigation->topViewController(), first);
  // The map and the two route search screens. The first press came before there was a builder, so
  // three presses are counted and only two screens built.
  EXPECT_EQ(navigation->viewControllers().size(), 3u);
  EXPECT_EQ(built, 2);
  EXPECT_EQ(counted, (std::vector<std::string>{"I_M_R", "I_M_R", "I_M_R"}));
  // Both hooks refer to locals of this test and must not outlive it.
  RouteResultManager::setRouteSearchScreenBuilder({});
  GVUserActionStatistics::setCounter({});
}

TEST_F(MainScreenToolBar, StreetViewStartsFromTheRecommendationsOrAPlaceOrTheyAreDismissed) {
  std::vector<std::pair<ViewController*, std::string>> started;
  // Records who starts street view and with which place. The cast throws for anything but a
  // std::string, so every place handed over in this test is one.
  BaseViewController::setStreetViewStarter([&started](ViewController& from, const std::any& place) {
    started.emplace_back(&from, std::any_cast<std::string>(place));
  });
  auto recommendations = std::make_shared<ViewController>();
  BaseViewController::setEntryScreenBuilder(BaseViewController::EntryScreen::StreetviewRecommend,
                                            [&] { return recommendations; });
  screen->handleStreetButton();
  settle();
  ASSERT_NE(navigation->presentedViewController(), nullptr);
  // With a place, street view starts from the recommendations controller itself, not from the main
  // screen.
  screen->streetviewRecommendControllerDidFinish(*recommendations, std::any(std::string("svid-1")));
  EXPECT_EQ(started, (std::vector<std::pair<ViewController*, std::string>>{{recommendations.get(), "svid-1"}}));
  // Done without a place: the recommendations go.
  screen->streetviewRecommendControllerDidFinish(*recommendations, std::any());
  wait(1);
  EXPECT_EQ(navigation->presentedViewController(), nullptr);

  // From a notification the place travels as the posted object, and street view starts from the
  // main screen. The second post carries none and must be ignored.
  NotificationCenter::defaultCenter().post(GVBaseStartStreetviewControllerFromPOINotification,
                                           std::any(std::string("svid-2")));
  NotificationCenter::defaultCenter().post(GVBaseStartStreetviewControllerFromPOINotification);
  // An assertion and not an expectation, as the next check reads the second element.
  ASSERT_EQ(started.size(), 2u) << "a notification without a place starts nothing";
  EXPECT_EQ(started[1], (std::pair<ViewController*, std::string>{screen.get(), "svid-2"}));
  BaseViewController::setStreetViewStarter({});
  BaseViewController::setEntryScreenBuilder(BaseViewController::EntryScreen::StreetviewRecommend, {});
}

// Over the sample city, whose traffic the service serves ("rttcfg.dat" lists it).
class MainScreenToolBarOverTheSampleCity : public MainScreenToolBar {
 protected:
  // mapRoot is set before the base SetUp, which creates the screen from it; set afterwards it
  // would have no effect.
  void SetUp() override {
    mapRoot = std::string(VURN_SOURCE_DIR) + "/resources/map/";
    MainScreenToolBar::SetUp();
  }
};

// The toast that traffic is on waits for traffic to arrive; with no server that answers (scripts/run
// --no-service), the switch says nothing, as a failed fetch shows nothing, and the log says why.
TEST_F(MainScreenToolBarOverTheSampleCity, WithNoTrafficServerTheSwitchClaimsNothing) {
  std::string reason;
  if (!GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  // Gives an address at which connections are refused, so the fetch fails by itself and no server
  // has to be started.
  const testsupport::RefusedPort closed;
  // In place before the tap, because switching on is what starts the fetch. An empty value at the
  // end takes the override away.
  Settings::shared().setOverrideForTesting(std::string(kRouteServiceServerSetting), Value(closed.url()));
  ASSERT_FALSE(TrafficDataManager::defaultManager()->on());
  // Capturing begins before the tap, so the message is caught however soon it is written.
  testing::internal::CaptureStderr();
  screen->trafficButton()->sendActionsForControlEvents(ControlEventTouchUpInside);
  // The switch itself goes on: the city has traffic, so nothing is refused. Only the notice
  // depends on data arriving.
  EXPECT_TRUE(TrafficDataManager::defaultManager()->on());
  bool toasted = false;
  // Two clocks run here. The sleeps give the request about 1 s of real time, and wait() moves the
  // screen's clock on by 100 times 0.02, which is 2 s.
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    wait(0.02);
    // Once seen, a toast stays noted, so one that came and went during the loop would still fail
    // the test.
    toasted = toasted || toastIn(*screen->view()) != nullptr;
  }
  const std::string logged = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(toasted) << "nothing arrived, so nothing is claimed";
  EXPECT_NE(logged.find("the traffic server did not answer"), std::string::npos) << logged;
  // Switched off while the override still stands, and given time to settle before the address goes
  // back.
  screen->trafficButton()->sendActionsForControlEvents(ControlEventTouchUpInside);
  wait(1);
  Settings::shared().setOverrideForTesting(std::string(kRouteServiceServerSetting), Value());
}

TEST_F(MainScreenToolBarOverTheSampleCity, TrafficSwitchesOnWithANotice) {
  std::string reason;
  if (!GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  testsupport::ServiceProcess service;
  // Points the traffic requests at the process just started; as above, this must come before the
  // tap.
  Settings::shared().setOverrideForTesting(std::string(kRouteServiceServerSetting), Value(service.address()));
  GVMapView* map = screen->mapView();
  ASSERT_NE(map, nullptr);
  // A city on the map is the precondition for all that follows: without one the switch is refused
  // with an alert.
  ASSERT_FALSE(map->currentCity().empty());
  const std::vector<std::string> keys = {"I_NAV_TRAFFIC_ON", "I_NAV_TRAFFIC_OFF", "I_MR_TFC", "I_MR_TFN"};
  // Two counts for one tap, the press and the switch that followed it. The refused tap over no
  // city adds only the first.
  EXPECT_EQ(countsAdded(keys, [&] { screen->trafficButton()->sendActionsForControlEvents(ControlEventTouchUpInside); }),
            (std::map<std::string, int64_t>{{"I_NAV_TRAFFIC_ON", 1}, {"I_MR_TFC", 1}}));
  EXPECT_TRUE(TrafficDataManager::defaultManager()->on());
  EXPECT_TRUE(map->showTraffic());
  EXPECT_TRUE(openAlerts().empty());
  // The notice once the service's traffic arrived.
  GVToastView* toast = nullptr;
  // At most 500 rounds of 10 ms, so about 5 s of real time, with the screen's clock kept in step.
  // The loop ends at the first toast, before its time can run out.
  for (int i = 0; i < 500 && !toast; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    wait(0.01);
    toast = toastIn(*screen->view());
  }
  // Taken back before the assertion on the toast, which would leave the test and so leave the
  // override in the shared settings.
  Settings::shared().setOverrideForTesting(std::string(kRouteServiceServerSetting), Value());
  ASSERT_NE(toast, nullptr);
  EXPECT_EQ(toast->textLabel().text(), "已开启实时路况");
  EXPECT_EQ(screen->trafficButton()->imageForState(ControlStateNormal), imageNamed("icon_traffic_active.png"));

  // The tool bar's traffic switch turns it off again and marks the map's traffic button.
  screen->layoutFloatingToolBar(true, false);
  // Traffic was switched on with the map's button, yet the tool bar's switch shows it, because it
  // is read from the shared state as the bar opens.
  EXPECT_TRUE(screen->trafficMainButton()->isSelected());
  EXPECT_EQ(countsAdded(keys, [&] { screen->trafficMainButton()->sendActionsForControlEvents(ControlEventTouchUpInside); }),
            (std::map<std::string, int64_t>{{"I_NAV_TRAFFIC_OFF", 1}, {"I_MR_TFN", 1}}));
  // One press on the tool bar reaches the map, its traffic button and that button's picture
  // together.
  EXPECT_FALSE(map->showTraffic());
  EXPECT_FALSE(screen->trafficButton()->isSelected());
  EXPECT_EQ(screen->trafficButton()->imageForState(ControlStateNormal), imageNamed("icon_traffic_normal.png"));
  wait(0.2);
  EXPECT_FALSE(barShown());
}

// ---- Alerts.

TEST_F(MainScreenToolBar, TheAlertsButtonsCountAndAct) {
  std::vector<std::string> opened;
  // Takes the store address in place of a real opening, so the test can see which address was
  // asked for. It refers to a local and is unregistered at the end.
  URLSchemeRegistry::shared().registerScheme("itms-apps", [&opened](const std::string& url) {
    opened.emplace_back(url);
    return true;
  });
  // Any number but 0 would do: it lets the rows see whether an answer clears the icon's badge.
  Application::sharedApplication().setApplicationIconBadgeNumber(5);
  struct Case {
    int tag;
    int index;
    std::map<std::string, int64_t> counted;
    bool storeOpened;
    long iconBadge;
  };
  // The badge is not set again between rows, so their order matters. The rows that expect 5 must
  // come before the accepted location-share invitation, which brings it to 0 for good.
  const Case cases[] = {
      {BaseViewController::kUpgradeAlertTag, 1, {{"I_ALT_UP_OK", 1}}, true, 5},
      {BaseViewController::kUpgradeAlertTag, 0, {{"I_ALT_UP_C", 1}}, false, 5},
      // "Download now" opens the offline city list as its entry does.
      {BaseViewController::kNewOfflineMapsAlertTag, 1, {{"I_ALT_OD_OK", 1}, {"I_M_DOWN", 1}}, false, 5},
      {BaseViewController::kNewOfflineMapsAlertTag, 0, {{"I_ALT_OD_C", 1}}, false, 5},
      {BaseViewController::kLocationShareInvitationAlertTag, 0, {}, false, 5},
      {BaseViewController::kLocationShareInvitationAlertTag, 1, {}, false, 0},
      {4, 1, {}, false, 0},
  };
  const std::vector<std::string> keys = {"I_ALT_UP_OK", "I_ALT_UP_C", "I_ALT_OD_OK", "I_ALT_OD_C", "I_M_DOWN"};
  for (const Case& c : cases) {
    opened.clear();
    // The alert is never presented. The screen's handler is called with it directly and decides by
    // the tag and the button index, so the texts are mere fillers.
    AlertView alert("t", "m", {}, std::string("c"), {"o"});
    alert.setTag(c.tag);
    EXPECT_EQ(countsAdded(keys, [&] { screen->alertViewClickedButtonAtIndex(alert, c.index); }), c.counted)
        << "tag " << c.tag << " index " << c.index;
    // Only the accepted upgrade opens an address, and it must be the one from the settings, taken
    // over unchanged.
    EXPECT_EQ(opened, c.storeOpened ? std::vector<std::string>{Settings::shared().string(BaseViewController::kAppStoreURLSetting)}
                                    : std::vector<std::string>{})
        << "tag " << c.tag << " index " << c.index;
    EXPECT_EQ(Application::sharedApplication().applicationIconBadgeNumber(), c.iconBadge)
        << "tag " << c.tag << " index " << c.index;
  }
  EXPECT_TRUE(Settings::shared().string(BaseViewController::kAppStoreURLSetting).starts_with("itms-apps://"));
  URLSchemeRegistry::shared().unregisterScheme("itms-apps");
}

TEST_F(MainScreenToolBar, TheNewOfflineMapsAlertShowsOnceAndOnlyWhenOldDataWereFound) {
  NotificationCenter::defaultCenter().post(GVShowFirstUseAlert);
  EXPECT_TRUE(openAlerts().empty()) << "no data of the first version";

  // The one condition for the alert. The same notification posted just before, with the flag off,
  // showed nothing.
  GVFileManager::defaultManager()->setV1DataExist(true);
  NotificationCenter::defaultCenter().post(GVShowFirstUseAlert);
  auto alerts = openAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->tag(), BaseViewController::kNewOfflineMapsAlertTag);
  EXPECT_EQ(alerts[0]->title(), "Corvath地图换新装");
  EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "忽略");
  EXPECT_EQ(alerts[0]->buttonTitleAtIndex(1), "立即下载");
  // Showing the alert clears the flag, and this is what keeps it to a single showing.
  EXPECT_FALSE(GVFileManager::defaultManager()->v1DataExist());
  // Its buttons reach the screen: "ignore" is counted.
  const int64_t ignored = count("I_ALT_OD_C");
  // Presses the real button, where the test of the answers calls the handler itself, so this
  // covers the way from the alert back to the screen.
  alerts[0]->buttonAtIndex(0)->sendActionsForControlEvents(ControlEventTouchUpInside);
  wait(0.5);
  EXPECT_EQ(count("I_ALT_OD_C"), ignored + 1);

  // Posted once more with the flag now cleared; the first alert is already gone, so an empty list
  // means that no second one came.
  NotificationCenter::defaultCenter().post(GVShowFirstUseAlert);
  EXPECT_TRUE(openAlerts().empty()) << "at most once";
}

TEST_F(MainScreenToolBar, TheUpgradeAlertComesTwoSecondsAfterTheUpdateCheckWhenAllowed) {
  auto versions = SoftwareVersionManager::defaultManager();
  // The answer of an update check, passed in directly. The alert's message is put together from
  // it: the name, then "发布啦！", then the introduction. The version appears in the message only
  // because this name contains it.
  versions->updateSoftWareVersionData(
      std::string(R"({"upgrade": 1, "version": "9.9", "name": "vurnmap 9.9", "introduction": "路线更快"})"));
  ASSERT_EQ(versions->state(), SoftwareVersionManager::StateNewVersion);
  // The checks lie on both sides of the two seconds: nothing at 1.9, the alert at 1.9 + 0.2 = 2.1.
  wait(1.9);
  EXPECT_TRUE(openAlerts().empty());
  wait(0.2);
  auto alerts = openAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->tag(), BaseViewController::kUpgradeAlertTag);
  EXPECT_EQ(alerts[0]->title(), "Corvath地图升级");
  EXPECT_EQ(alerts[0]->message(), "vurnmap 9.9发布啦！路线更快");
  EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "忽略");
  EXPECT_EQ(alerts[0]->buttonTitleAtIndex(1), "立即升级");
  // Removes the first alert, so that any alert found below could only come from the second
  // notification.
  PanelPresenter::dismissAll();

  // Within the seven days after an alert the update manager allows none.
  NotificationCenter::defaultCenter().post(GVSoftwareVersionStateDidUpdateNotification);
  // Longer than the two-second delay, so an alert that was merely late would be seen as well.
  wait(3);
  EXPECT_TRUE(openAlerts().empty());
}

TEST_F(MainScreenToolBar, AnOfflinePackageInstallingShowsANoticeForASecond) {
  NotificationCenter::defaultCenter().post(GVShowOfflineDataInstallNotification);
  // Looked up without a wait: the notice is there as soon as the notification has been posted.
  GVToastView* toast = toastIn(*screen->view());
  ASSERT_NE(toast, nullptr) << "in the top screen's view";
  EXPECT_EQ(toast->textLabel().text(), "正在安装离线地图");
  EXPECT_TRUE(toast->showIndicatorView());
  // The second named in the test, the toast's extra hiding time and a small margin; by then it
  // must have left the view, not just faded.
  wait(1 + GVToastView::kExtraHideSeconds + 0.1);
  EXPECT_EQ(toastIn(*screen->view()), nullptr);
}

}  // namespace
