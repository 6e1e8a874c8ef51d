// The main map screen's layout pass and tab area, without a map: where the location button, the
// zoom slider and the tab bar go in each UI mode, one layout per frame however many requests
// came in, and the tab screens built once.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "app/shell/badge_chain_manager.hpp"
#include "app/shell/base_view_controller.hpp"
#include "app/shell/base_view_ui_mode.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/screen.hpp"
#include "platform/ui/text_field.hpp"
#include "route/cards/route_detail_container_controller.hpp"
#include "route/results/route_detail_for_map_view_controller.hpp"
#include "search/bar/poi_search_controller.hpp"
#include "search/busline/busls_data_manager.hpp"
#include "search/cards/poi_detail_container_controller.hpp"
#include "settings/setting_keys.hpp"
#include "tests/platform/ui/ui_test_support.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace platform;

namespace {

constexpr double kWidth = 320;
constexpr double kHeight = 548;

class MainScreenLayout : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    UserDefaults::resetStandardForTesting();
    Screen::mainScreen().setBounds({0, 0, 320, 568});
  }
  void TearDown() override {
    screen.reset();
    for (int id : {TablebarIdRoute, TablebarIdDiscover, TablebarIdMe}) BaseViewController::setTabScreenBuilder(id, {});
    UiTest::TearDown();
    UserDefaults::resetStandardForTesting();
  }
  // The screen with its view loaded; the map data folder is empty, so it has no map.
  void load(bool leftHand = false) {
    UserDefaults::standard().setBool(kSettingUseLeftHand, leftHand);
    screen = std::make_shared<BaseViewController>(sandbox.root().string() + "/");
    screen->view();
    screen->setLayoutFactsProvider([this] { return facts; });
  }
  Rect button() const { return screen->locationButton()->frame(); }
  bool tabBarShown() const { return screen->tableBarView()->frame().y() < kHeight; }

  testsupport::TemporarySandbox sandbox;
  std::shared_ptr<BaseViewController> screen;
  BaseViewLayoutFacts facts;
};

TEST_F(MainScreenLayout, ComesUpOnTheMapTabWithTheTabBarShown) {
  load();
  ASSERT_EQ(screen->view()->bounds(), Rect(0, 0, kWidth, kHeight));
  EXPECT_EQ(screen->uiMode(), BaseViewUIModeMain);
  EXPECT_EQ(screen->getTablebarId(), TablebarIdMap);
  EXPECT_FALSE(screen->hasViewInTableBar());
  EXPECT_EQ(screen->tableBarView()->frame().y(), kHeight - BaseViewController::kTabBarHeight);
  // Right hand: 48 above the bottom for the tab bar, 12 more of margin.
  EXPECT_EQ(button(), Rect(276, kHeight - 48 - 40 - 12, 40, 40));
  // The slider runs from below the traffic button (plus 12) down to the location button.
  EXPECT_EQ(screen->zoomSlideViewFrame().midX(), 296);
  EXPECT_EQ(screen->zoomSlideViewFrame().maxY(), button().y());
  ASSERT_TRUE(screen->view()->viewWithTag(BaseViewController::kMarkDiscoverTag));
  ASSERT_TRUE(screen->view()->viewWithTag(BaseViewController::kMarkSelfTag));
}

TEST_F(MainScreenLayout, EachModeLaysTheScreenOutAndItsReturnRestoresIt) {
  struct Case {
    int mode;
    double bottomInset;  // below the location button's 12-point margin
    double x;            // of the location button
    bool tabBar;
  };
  const Case cases[] = {
      {BaseViewUIModeRouteResult, 48, 276, false},    // the route title bar, card not shown
      {BaseViewUIModeLocationShare, 84, 276, false},
      {BaseViewUIModeNavigation, 84, 276, false},
      {BaseViewUIModePointPicker, 84, 276, false},
      {BaseViewUIModeRoutePreview, 0, 4, false},      // the button goes left in route preview
      {BaseViewUIModeSearchAround, 0, 276, true},     // the search-around bar, no results
      {BaseViewUIModeTaxi, 48, 276, false},
  };
  load();
  for (const Case& c : cases) {
    screen->setUiMode(c.mode);
    screen->changeUI();
    EXPECT_EQ(button(), Rect(c.x, kHeight - c.bottomInset - 40 - 12, 40, 40)) << "mode " << c.mode;
    EXPECT_EQ(tabBarShown(), c.tabBar) << "mode " << c.mode;
    screen->restoreUiMode();
    screen->changeUI();
    EXPECT_EQ(screen->uiMode(), BaseViewUIModeMain);
    EXPECT_EQ(button(), Rect(276, kHeight - 48 - 40 - 12, 40, 40)) << "back from mode " << c.mode;
    EXPECT_TRUE(tabBarShown()) << "back from mode " << c.mode;
    EXPECT_FALSE(screen->routeDetailTitleBar() && screen->routeDetailTitleBar()->superview());
    EXPECT_FALSE(screen->searchAroundBar() && screen->searchAroundBar()->superview());
  }
}

TEST_F(MainScreenLayout, ResultsAndTheCardMoveTheButtonAndHideTheTabBar) {
  struct Case {
    const char* name;
    BaseViewLayoutFacts facts;
    bool leftHand;
    Rect button;
    bool tabBar;
  };
  BaseViewLayoutFacts results;
  results.placeResultCount = 1;
  BaseViewLayoutFacts card = results;
  card.placeCardVisible = true;
  BaseViewLayoutFacts busLines;
  busLines.busLineResultCount = 3;
  const Case cases[] = {
      {"no results", {}, false, {276, kHeight - 100, 40, 40}, true},
      {"a place result", results, false, {276, kHeight - 52, 40, 40}, false},
      {"the card shown", card, false, {276, kHeight - 136, 40, 40}, false},
      {"bus lines", busLines, false, {276, kHeight - 52, 40, 40}, false},
      {"left hand", {}, true, {4, kHeight - 100, 40, 40}, true},
  };
  for (const Case& c : cases) {
    load(c.leftHand);
    facts = c.facts;
    screen->changeUI();
    EXPECT_EQ(button(), c.button) << c.name;
    EXPECT_EQ(tabBarShown(), c.tabBar) << c.name;
  }
}

// The card containers lie over the tab bar: the search-around mode shows the tab bar under a half
// or full card.
TEST_F(MainScreenLayout, TheCardContainersLieOverTheTabBar) {
  load();
  const auto& layers = screen->view()->subviews();
  auto depth = [&](const View* view) {
    const auto it = std::find_if(layers.begin(), layers.end(), [view](const auto& layer) { return layer.get() == view; });
    EXPECT_NE(it, layers.end());
    return it - layers.begin();
  };
  const struct {
    const char* name;
    const View* cards;
  } cases[] = {{"place cards", screen->poiDetailContainerController()->view().get()},
               {"route cards", screen->routeDetailContainerController()->view().get()}};
  for (const auto& c : cases) {
    EXPECT_GT(depth(c.cards), depth(screen->tableBarView())) << c.name;
  }
}

TEST_F(MainScreenLayout, RelayoutRequestsWithinAFrameGiveOneLayoutPass) {
  load();
  screen->animationLoop(0.5);  // the relayout the first mode asked for
  const int before = screen->layoutPassCount();
  screen->animationLoop(1.0);
  EXPECT_EQ(screen->layoutPassCount(), before) << "nothing asked";
  NotificationCenter::defaultCenter().post(GVHandleBaseViewUIUpdateNotification);
  NotificationCenter::defaultCenter().post(GVHandleBaseViewUIUpdateNotification);
  EXPECT_EQ(screen->layoutPassCount(), before) << "served by the next frame";
  screen->animationLoop(1.0 + 1.0 / 60);
  EXPECT_EQ(screen->layoutPassCount(), before + 1);
  EXPECT_FALSE(screen->isChangeUIPending());
  screen->animationLoop(1.0 + 2.0 / 60);
  EXPECT_EQ(screen->layoutPassCount(), before + 1);
}

TEST_F(MainScreenLayout, AModeChangeCancelsTheDelayedWorkOfTheScreenOnly) {
  load();
  bool screensRan = false, othersRan = false;
  int other = 0;
  RunLoop::main().performAfterDelay(screen.get(), 1.0, [&] { screensRan = true; });
  RunLoop::main().performAfterDelay(&other, 1.0, [&] { othersRan = true; });
  screen->setUiMode(BaseViewUIModeSearchAround);
  wait(2);
  EXPECT_FALSE(screensRan);
  EXPECT_TRUE(othersRan);
}

TEST_F(MainScreenLayout, TabsBuildTheirScreensOnceAndTheMapTabTakesThemAway) {
  std::map<int, int> built;
  for (int id : {TablebarIdRoute, TablebarIdDiscover, TablebarIdMe}) {
    BaseViewController::setTabScreenBuilder(id, [&built, id] {
      ++built[id];
      return std::make_shared<ViewController>();
    });
  }
  load();
  const int order[] = {TablebarIdRoute, TablebarIdDiscover, TablebarIdMe, TablebarIdMap,
                       TablebarIdDiscover, TablebarIdRoute, TablebarIdMe, TablebarIdMap};
  for (int id : order) {
    screen->tabButton(id)->sendActionsForControlEvents(ControlEventTouchUpInside);
    EXPECT_EQ(screen->getTablebarId(), id);
    View* area = screen->view()->viewWithTag(BaseViewController::kTabAreaTag);
    if (id == TablebarIdMap) {
      EXPECT_FALSE(area);
      EXPECT_FALSE(screen->hasViewInTableBar());
    } else {
      ASSERT_TRUE(area);
      EXPECT_EQ(area, screen->existingTabScreen(id)->view().get());
      EXPECT_EQ(area->frame(), screen->view()->bounds());
      EXPECT_TRUE(screen->hasViewInTableBar());
    }
  }
  EXPECT_EQ(built, (std::map<int, int>{{TablebarIdRoute, 1}, {TablebarIdDiscover, 1}, {TablebarIdMe, 1}}));

  // The route tab's screen is dropped on request and built afresh on its next use.
  NotificationCenter::defaultCenter().post("GVClearRouteInTableBarNotification");
  EXPECT_FALSE(screen->existingTabScreen(TablebarIdRoute));
  NotificationCenter::defaultCenter().post("GVSwitchTablebarNotification", 101);
  EXPECT_EQ(built[TablebarIdRoute], 2);
  EXPECT_EQ(screen->getTablebarId(), TablebarIdRoute);
  // A tag that is no tab button changes nothing.
  NotificationCenter::defaultCenter().post("GVSwitchTablebarNotification", 104);
  EXPECT_EQ(screen->getTablebarId(), TablebarIdRoute);
  NotificationCenter::defaultCenter().post("GVSwitchTablebarNotification", 100);
  EXPECT_EQ(screen->getTablebarId(), TablebarIdMap);
  EXPECT_FALSE(screen->hasViewInTableBar());
}

// The zoom slider starts 12 below the lowest bar over the map: the search bar, or the route
// segment pager in route preview; the search bar itself shows on the map tab only.
TEST_F(MainScreenLayout, TheSliderStartsBelowTheBarsOverTheMap) {
  for (bool leftHand : {false, true}) {
    load(leftHand);
    const double searchBottom = screen->searchController().view()->frame().maxY();
    ASSERT_GT(searchBottom, 0);
    EXPECT_EQ(screen->zoomSlideViewFrame().y(), searchBottom + 12) << "left hand " << leftHand;

    const std::shared_ptr<View>& pager = screen->routeMapController()->view();
    pager->setFrame(Rect(0, 0, kWidth, 70));
    screen->setUiMode(BaseViewUIModeRoutePreview);
    screen->changeUI();
    EXPECT_EQ(screen->zoomSlideViewFrame().y(), 70 + 12) << "route preview, left hand " << leftHand;
    screen->restoreUiMode();
  }
}

// On the location-share map the slider starts 16 below the share map's banner (and 12 more).
TEST_F(MainScreenLayout, TheSliderStartsBelowTheLocationShareMap) {
  auto banner = std::make_shared<View>(Rect(0, 0, kWidth, 90));
  BaseViewController::LocationShareHooks hooks;
  hooks.mapView = [banner] { return banner.get(); };
  BaseViewController::setLocationShareHooks(hooks);
  for (bool leftHand : {false, true}) {
    load(leftHand);
    screen->setUiMode(BaseViewUIModeLocationShare);
    screen->changeUI();
    EXPECT_EQ(screen->zoomSlideViewFrame().y(), 90 + 16 + 12) << "left hand " << leftHand;
    screen->restoreUiMode();
  }
  BaseViewController::setLocationShareHooks({});
}

TEST_F(MainScreenLayout, TheSearchBarShowsOnTheMapTabOnly) {
  for (int id : {TablebarIdRoute, TablebarIdDiscover, TablebarIdMe}) {
    BaseViewController::setTabScreenBuilder(id, [] { return std::make_shared<ViewController>(); });
  }
  load();
  const std::shared_ptr<View>& bar = screen->searchController().view();
  EXPECT_FALSE(bar->isHidden());
  for (int id : {TablebarIdRoute, TablebarIdDiscover, TablebarIdMe, TablebarIdMap}) {
    screen->tabButton(id)->sendActionsForControlEvents(ControlEventTouchUpInside);
    EXPECT_EQ(bar->isHidden(), id != TablebarIdMap) << "tab " << id;
  }
  NotificationCenter::defaultCenter().post("GVSwitchTablebarNotification", 103);
  EXPECT_TRUE(bar->isHidden());
  NotificationCenter::defaultCenter().post("GVSwitchTablebarNotification", 100);
  EXPECT_FALSE(bar->isHidden());
}

// The view's loading puts the keyword of the place search on the map into the search bar, else
// the name of the selected bus line.
TEST_F(MainScreenLayout, TheSearchBarNamesTheSelectedBusLineWhenNoPlaceKeywordIsHeld) {
  const std::string answer =
      R"json({"info":{"error":0,"type":18},"detail":{"poi":{"uid":"line1","name":"1路(火车站-大学城)"}}})json";
  ASSERT_TRUE(BuslsDataManager::defaultManager()->parseBuslineDetail(answer, true));
  load();
  EXPECT_EQ(screen->searchController().searchBar()->text(), "1路");
  BuslsDataManager::defaultManager()->clear();
}

// A screen that hid the status bar or changed its style hands the main screen its own again.
TEST_F(MainScreenLayout, AppearingShowsTheStatusBarInTheLightStyle) {
  load();
  Application& application = Application::sharedApplication();
  application.setStatusBarHidden(true);
  application.setStatusBarStyle(StatusBarStyle::Default);
  screen->viewWillAppear(false);
  EXPECT_FALSE(application.isStatusBarHidden());
  EXPECT_EQ(application.statusBarStyle(), StatusBarStyle::LightContent) << "the system version is 7.0";
}

// In navigation the traffic button sits lower in portrait than in landscape; elsewhere the
// orientation leaves it where it is.
TEST_F(MainScreenLayout, TheOrientationPlacesTheTrafficButtonInNavigation) {
  load();
  auto trafficY = [&] { return screen->trafficButton()->frame().y(); };
  const double plain = trafficY();
  screen->layoutViewForOrientation(InterfaceOrientationLandscapeLeft);
  EXPECT_EQ(trafficY(), plain) << "not in navigation";
  screen->setUiMode(BaseViewUIModeNavigation);
  struct Case {
    InterfaceOrientation orientation;
    double y;
  };
  for (const Case& c : {Case{InterfaceOrientationLandscapeLeft, 60}, Case{InterfaceOrientationPortrait, 110},
                        Case{InterfaceOrientationLandscapeRight, 60}, Case{InterfaceOrientationPortraitUpsideDown, 110}}) {
    screen->layoutViewForOrientation(c.orientation);
    EXPECT_EQ(trafficY(), c.y) << "orientation " << c.orientation;
  }
  // A rotation lays the screen out for the new orientation; so does its coming back into view.
  screen->willAnimateRotationToInterfaceOrientation(InterfaceOrientationLandscapeRight, 0);
  EXPECT_EQ(trafficY(), 60);
  Application::sharedApplication().setStatusBarOrientation(InterfaceOrientationPortrait);
  screen->viewWillAppear(false);
  EXPECT_EQ(trafficY(), 110);
  screen->restoreUiMode();
}

TEST_F(MainScreenLayout, OpeningTheDiscoverTabClearsItsMark) {
  load();
  View* mark = screen->view()->viewWithTag(BaseViewController::kMarkDiscoverTag);
  ASSERT_TRUE(mark);
  BadgeChainManager::defaultManager()->turnOnChain(GVBadgeChainDiscountNew);
  ASSERT_FALSE(BadgeChainManager::defaultManager()->hiddenForBadge(10)) << "the chain leads through the discover tab";
  EXPECT_FALSE(mark->isHidden()) << "the mark follows the chains";
  screen->tabButton(TablebarIdDiscover)->sendActionsForControlEvents(ControlEventTouchUpInside);
  EXPECT_TRUE(mark->isHidden());
}

}  // namespace
