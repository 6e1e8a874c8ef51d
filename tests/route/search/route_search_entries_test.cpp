// The ways into the route search screen once the launch registered it: the main screen's route
// button pushes a new screen whose start is "我的位置"; a place card's "route there" pushes one
// towards the place that lists its routes instead of opening the map.
#include <gtest/gtest.h>

#include "platform/foundation/user_defaults.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "route/route_result_manager.hpp"
#include "route/search/gv_route_search_view_controller.hpp"
#include "route/search/route_search_screens.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace platform;

namespace {

TEST(RouteSearchEntries, RouteButtonAndPlaceCardPushTheScreen) {
  testsupport::TemporarySandbox sandbox;
  UserDefaults::resetStandardForTesting();
  GVRouteSearchViewController::setEnvironment({[] { return std::optional<_ZGMapPoint>(); }, [] { return false; }});
  registerRouteSearchScreens([] { return std::string("&pf=linux"); });

  auto root = std::make_shared<ViewController>();
  auto navigation = std::make_shared<NavigationController>(root);
  RouteResultManager manager;
  manager.setBaseController(root.get());
  ASSERT_TRUE(manager.handleRouteButton());
  ASSERT_EQ(navigation->viewControllers().size(), 2u);
  auto pushed = std::dynamic_pointer_cast<GVRouteSearchViewController>(navigation->viewControllers().back());
  ASSERT_TRUE(pushed);
  pushed->view();
  EXPECT_EQ(pushed->startPlaceHint()->text(), "我的位置");
  EXPECT_EQ(pushed->endPlaceHint()->text(), "选择目的地");
  EXPECT_TRUE(pushed->isJumpToMap());

  auto place = std::make_shared<GVPointInfo>("合肥站", _ZGMapPoint{100, 200});
  ASSERT_TRUE(RouteResultManager::presentRouteSearchTo(*navigation, place));
  auto towards = std::dynamic_pointer_cast<GVRouteSearchViewController>(navigation->viewControllers().back());
  ASSERT_TRUE(towards);
  EXPECT_EQ(towards->endPoint(), place);
  EXPECT_FALSE(towards->isJumpToMap());

  RouteResultManager::setRouteSearchScreenBuilder({});
  RouteResultManager::setRouteSearchToPlaceBuilder({});
  EXPECT_FALSE(RouteResultManager::presentRouteSearchTo(*navigation, place)) << "not in this build: logged only";
  GVRouteSearchViewController::setEnvironment(RouteSearchScreenEnvironment::standard());
  UserDefaults::resetStandardForTesting();
}

}  // namespace
