// The way back from the map modes other screens open: the route result (2), the point picker (5)
// and the results around a point (7) return to the screens parked under the map, and the
// search-around bar's list button opens the result list over the map.
#include <gtest/gtest.h>

#include "app/shell/base_view_ui_mode.hpp"
#include "core/place/gv_point_info.hpp"
#include "core/ui/reverse_animated.hpp"
#include "deals/screens/gv_discover_controller.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "route/search/gv_map_point_picker_view_controller.hpp"
#include "route/search/gv_route_edit_view_controller.hpp"
#include "route/search/gv_route_search_view_controller.hpp"
#include "search/bar/poi_search_answer_routing.hpp"
#include "tests/app/shell/main_screen_without_map.hpp"

namespace {

using platform::ViewController;

// Stands for the result list in the stack; the routing's list test recognises it.
class ListStandIn : public ViewController {};

// Puts the inherited main screen at the root of a real navigation controller, so the tests can
// read the way back from the stack itself. The map screen, the result-list routing and the card
// hooks are set through static calls and would outlast a test, so TearDown undoes each one.
class ModeReturns : public shelltest::MainScreenWithoutMap {
 protected:
  void SetUp() override {
    MainScreenWithoutMap::SetUp();
    // enter() passes only the navigation controller when it brings the map forward, so the screen
    // to bring has to be registered here first.
    ReverseAnimated::setMapScreen(screen);
    navigation = std::make_shared<platform::NavigationController>(screen);
    navigation->view();
    POISearchResultScreens::setResultListTest(
        [](const ViewController& controller) { return dynamic_cast<const ListStandIn*>(&controller) != nullptr; });
    POISearchResultScreens::setBuilder([this](const POISearchScreenRequest& request, std::weak_ptr<POISearchChoiceDelegate>) {
      requests.push_back(request);
      return std::make_shared<ListStandIn>();
    });
    backFromCircum = platform::NotificationCenter::defaultCenter().addObserver(
        GVHandleBackFromCircumMapNotification, [this](const platform::Notification&) { ++backFromCircumPosts; });
  }
  void TearDown() override {
    POISearchResultScreens::setBuilder({});
    POISearchResultScreens::setResultListTest({});
    BaseViewController::setRouteCardContainerHooks({});
    ReverseAnimated::setMapScreen({});
    backFromCircum.remove();
    // The controller has the screen as its root; the fixture lets go of it before the base class
    // tears down.
    navigation.reset();
    MainScreenWithoutMap::TearDown();
  }
  // The opener's screens go on the stack, then the map comes forward in the mode.
  void enter(int mode, std::vector<std::shared_ptr<ViewController>> openers) {
    // Pushed in order and without animation, so the last opener is on top when the map comes
    // forward, and it is the one a return must uncover.
    for (auto& opener : openers) navigation->pushViewController(opener, false);
    screen->setUiMode(mode);
    ReverseAnimated::pushMapViewControllerAnimated(*navigation, false);
    // A fatal assertion in a helper leaves only the helper; the calling test still runs on after a
    // failure here.
    ASSERT_EQ(navigation->topViewController(), screen.get());
  }

  std::shared_ptr<platform::NavigationController> navigation;
  std::vector<POISearchScreenRequest> requests;
  platform::ObserverToken backFromCircum;
  // Counts for the whole fixture, so a test that loops over cases has to zero it for each one.
  int backFromCircumPosts = 0;
};

TEST_F(ModeReturns, EachModeReturnsToTheScreenThatOpenedIt) {
  struct Case {
    const char* what;
    int mode;
    bool listUnderneath;
    std::function<void(BaseViewController&)> back;
    int modeAfter;
    int backFromCircumPosts;
  };
  // The last two rows press the same button and differ only in the opener: with a list underneath
  // no notification is posted, with any other screen exactly one is. Both stay in the
  // search-around mode, while the first two rows fall back to the main mode.
  const Case cases[] = {
      {"route result: the title bar's back button", BaseViewUIModeRouteResult, false,
       [](BaseViewController& s) { s.handleRouteDetailButtonBackEvent(); }, BaseViewUIModeMain, 0},
      {"point picker: cancel", BaseViewUIModePointPicker, false,
       [](BaseViewController& s) { s.pickerViewControllerDidCancel(*s.pointPicker()); }, BaseViewUIModeMain, 0},
      {"search around, opened by the result list: back keeps the mode", BaseViewUIModeSearchAround, true,
       [](BaseViewController& s) { s.handleMapSearchAroundBackButton(); }, BaseViewUIModeSearchAround, 0},
      {"search around, opened by another screen: back tells the discover page", BaseViewUIModeSearchAround, false,
       [](BaseViewController& s) { s.handleMapSearchAroundBackButton(); }, BaseViewUIModeSearchAround, 1},
  };
  for (const Case& c : cases) {
    // The cases share one stack and one screen; without this reset, screens left by the previous
    // case would spoil the size check below.
    navigation->popToRootViewControllerAnimated(false);
    screen->setUiMode(BaseViewUIModeMain);
    backFromCircumPosts = 0;
    auto opener = c.listUnderneath ? std::shared_ptr<ViewController>(std::make_shared<ListStandIn>())
                                   : std::make_shared<ViewController>();
    enter(c.mode, {std::make_shared<ViewController>(), opener});
    // Checked before going back, while the opener is still parked under the map.
    EXPECT_EQ(screen->isPOISearchResultListControllerInStack(), c.listUnderneath) << c.what;
    c.back(*screen);
    EXPECT_EQ(navigation->topViewController(), opener.get()) << c.what;
    // The main screen at the root, the plain screen and the opener: 1 + 2 = 3, so the whole parked
    // stack came back and not just its top.
    EXPECT_EQ(navigation->viewControllers().size(), 3u) << c.what;
    EXPECT_TRUE(screen->stackedViewControllers().empty()) << c.what;
    EXPECT_EQ(screen->uiMode(), c.modeAfter) << c.what;
    EXPECT_EQ(backFromCircumPosts, c.backFromCircumPosts) << c.what;
  }
}

TEST_F(ModeReturns, TheRouteBackButtonHidesTheRouteCardAndStillReturnsOutsideMode2) {
  int hidden = 0;
  // The second hook counts through a reference to the local counter.
  BaseViewController::setRouteCardContainerHooks({[] { return std::optional<int>(75); }, [&] { ++hidden; }});
  auto opener = std::make_shared<ViewController>();
  enter(BaseViewUIModeRouteResult, {opener});
  screen->handleRouteDetailButtonBackEvent();
  EXPECT_EQ(hidden, 1);
  EXPECT_EQ(navigation->topViewController(), opener.get());

  // Outside mode 2 nothing is counted by route type, but the screens still come back.
  navigation->popToRootViewControllerAnimated(false);
  enter(BaseViewUIModeSearchAround, {opener});
  screen->handleRouteDetailButtonBackEvent();
  EXPECT_EQ(navigation->topViewController(), opener.get());
  // The counter is not reset between the two halves, so 2 means the second press, outside the
  // route result mode, hid the card once more.
  EXPECT_EQ(hidden, 2);
}

TEST_F(ModeReturns, TheSearchAroundListButtonOpensTheListOverTheMap) {
  enter(BaseViewUIModeSearchAround, {std::make_shared<ViewController>()});
  screen->handleMapSearchAroundListButton();
  // Fatal, because the lines below index the first request.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].screen, POISearchAnswerScreen::ResultList);
  EXPECT_TRUE(requests[0].isAroundSearchResult);
  EXPECT_TRUE(requests[0].isBackwardFocusPOI);
  EXPECT_NE(dynamic_cast<ListStandIn*>(navigation->topViewController()), nullptr);
  EXPECT_EQ(screen->uiMode(), BaseViewUIModeSearchAround);
}

TEST_F(ModeReturns, APickedPointGoesToTheRouteSearchUnderTheEditScreenOrToTheShownRouteTab) {
  // One tab screen serves all the cases, so its end point is cleared at the start of each.
  auto routeTab = std::make_shared<GVRouteSearchViewController>();
  BaseViewController::setTabScreenBuilder(TablebarIdRoute, [routeTab] { return routeTab; });
  struct Case {
    const char* what;
    bool stackedRouteSearch;
    bool routeTabShown;
    bool stackedGets;
    bool tabGets;
  };
  const Case cases[] = {
      {"the edit screen is dropped: the route search under it gets the point", true, false, true, false},
      {"no stacked route search, the route tab in the tab area: the tab gets it", false, true, false, true},
      {"no stacked route search, the route tab built but not shown: nobody", false, false, false, false},
  };
  for (const Case& c : cases) {
    navigation->popToRootViewControllerAnimated(false);
    screen->setUiMode(BaseViewUIModeMain);
    routeTab->setEndPoint(nullptr);
    // Asks for the tab screen in every case, so the last row covers a tab that exists but is not
    // in the tab area.
    screen->tabScreen(TablebarIdRoute);
    if (c.routeTabShown) {
      screen->addViewInTableBar(routeTab->view());
    } else {
      screen->removeViewInTableBar();
    }
    // Made in every case but put on the stack only when the row asks for it; otherwise it stays
    // outside and must not receive the point.
    auto routeSearch = std::make_shared<GVRouteSearchViewController>();
    std::shared_ptr<ViewController> under = c.stackedRouteSearch ? std::shared_ptr<ViewController>(routeSearch)
                                                                 : std::make_shared<ViewController>();
    enter(BaseViewUIModePointPicker, {under, std::make_shared<GVRouteEditViewController>()});
    auto point = std::make_shared<GVPointInfo>();
    point->setName("黄山路");
    screen->pickerViewControllerDidPickItem(*screen->pointPicker(), point);
    // Compares with the very point picked, which is new in each case, so an end point left from an
    // earlier one cannot pass.
    EXPECT_EQ(routeSearch->endPoint() == point, c.stackedGets) << c.what;
    EXPECT_EQ(routeTab->endPoint() == point, c.tabGets) << c.what;
    EXPECT_EQ(navigation->topViewController(), under.get()) << c.what << ": the edit screen is gone";
    EXPECT_EQ(screen->uiMode(), BaseViewUIModeMain) << c.what;
  }
  // The builder's lambda shares ownership of the route tab; clearing it drops that share and keeps
  // the builder from reaching later tests.
  BaseViewController::setTabScreenBuilder(TablebarIdRoute, {});
}

}  // namespace
