// Route links on the real main screen against vurnmap-service on 127.0.0.1: each link closes what
// was open, stores its mode, pushes the route search screen with both ends filled (a named point,
// or the user's position for "我的位置"), and the screen's search brings the service's routes of
// that kind. Links whose ends do not resolve open no route screen.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "app/launcher/route/route_link_plug.hpp"
#include "app/shell/common_query_parameters.hpp"
#include "app/shell/ri_zar_app_delegate.hpp"
#include "map/view/gv_map_view.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/gl/gl_context.hpp"
#include "platform/location/location_manager.hpp"
#include "platform/location/location_source_choice.hpp"
#include "platform/net/url_connection.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "route/route_result_manager.hpp"
#include "route/search/gv_route_search_view_controller.hpp"
#include "route/search/route_search_screens.hpp"
#include "tests/app/shell/repeat_launch.hpp"
#include "tests/support/service_process.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace platform;

namespace {

enum class Kind { None, Bus, Car, Walk };

Kind kindOf(const RouteResult& result) {
  if (result.isTypeBus()) return Kind::Bus;
  if (result.isTypeCar()) return Kind::Car;
  if (result.isTypeWalk()) return Kind::Walk;
  return Kind::None;
}

// Names travel escaped twice in route links.
const std::string kSanxiaokou = "%25E4%25B8%2589%25E5%25AD%259D%25E5%258F%25A3";  // 三孝口
const std::string kHefeiStation = "%25E5%2590%2588%25E8%2582%25A5%25E7%25AB%2599";  // 合肥站
const std::string kMyPosition = "%25E6%2588%2591%25E7%259A%2584%25E4%25BD%258D%25E7%25BD%25AE";  // 我的位置
const std::string kHome = "%25E5%25AE%25B6";  // 家: a name the links do not resolve

TEST(RouteLinkSession, EachLinkOpensTheRouteSearchWithItsEndsAndTheServicesRoutes) {
  std::string reason;
  if (!GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  testsupport::TemporarySandbox sandbox;
  auto& application = shelltest::prepareRepeatLaunch();
  testsupport::ServiceProcess service;
  shelltest::pointServersAt(service.address());
  // The user stands in the sample city's centre.
  LocationSourceChoice here;
  here.kind = LocationSourceChoice::Kind::Fixed;
  here.coordinate = {31.86, 117.27};
  LocationManager::setSourceOverride(here);
  registerRouteSearchScreens(commonQueryParameters);
  plugRouteLinks();

  auto app = std::make_shared<RIZarAppDelegate>(std::string(VURN_SOURCE_DIR) + "/resources/map/");
  app->setArchivePath(sandbox.root() / "startup2.dat");
  application.setDelegate(app);
  ASSERT_TRUE(application.launch({}));
  BaseViewController& main = *app->baseViewController();
  NavigationController& navigation = *app->frameController();
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return main.mapView() && main.mapView()->userLocationValid(); }, 20)) << "the user is located";

  struct Case {
    std::string url;
    bool opens;  // a route search screen is pushed
    std::string mode;  // "CalculateRouteMode" afterwards
    std::string startText, endText;
    Kind kind;  // the kind of the routes that came back
  };
  const std::vector<Case> cases = {
      {"vurnmap://from=" + kSanxiaokou + "&fromcoord=117.259421,31.863613&to=" + kHefeiStation +
           "&tocoord=117.315476,31.909752",
       true, "Bus", "三孝口", "合肥站", Kind::Bus},
      {"vurnmap://type=drive&from=" + kSanxiaokou + "&fromcoord=117.259421,31.863613&to=" + kHefeiStation +
           "&tocoord=117.315476,31.909752",
       true, "Car", "三孝口", "合肥站", Kind::Car},
      // The user's position as the start, walking to a named point.
      {"vurnmap://type=Walk&from=" + kMyPosition + "&to=" + kSanxiaokou + "&tocoord=117.259421,31.863613", true, "Walk",
       "我的位置", "三孝口", Kind::Walk},
      // A coordinate without a name is a point all the same; an unknown method searches by bus.
      {"vurnmap://type=bike&fromcoord=117.287978,31.854366&to=" + kHefeiStation + "&tocoord=117.315476,31.909752", true,
       "Bus", "", "合肥站", Kind::Bus},
      // Ends that do not resolve: no route screen, the mode stays as the last link left it.
      {"vurnmap://from=" + kHome + "&to=" + kHefeiStation + "&tocoord=117.315476,31.909752", false, "Bus", "", "", Kind::None},
      {"vurnmap://from=A&fromcoord=117.25&to=B&tocoord=117.315476,31.909752", false, "Bus", "", "", Kind::None},
      {"vurnmap://type=Car&from=A&fromcoord=117.259421,31.863613", false, "Bus", "", "", Kind::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    application.handleOpenURL(c.url);
    auto* screen = dynamic_cast<GVRouteSearchViewController*>(navigation.topViewController());
    if (!c.opens) {
      RunLoop::main().runFor(0.5);
      EXPECT_EQ(navigation.topViewController(), &main) << "no route screen";
      EXPECT_EQ(UserDefaults::standard().stringForKey("CalculateRouteMode").value_or(""), c.mode);
      continue;
    }
    ASSERT_NE(screen, nullptr) << "the route search screen is pushed";
    EXPECT_EQ(navigation.viewControllers().size(), 2u) << "the previous link's screens were closed";
    // A car or walk answer brings the map forward and pops the screen: hold it for the checks.
    const auto held = std::static_pointer_cast<GVRouteSearchViewController>(screen->shared_from_this());
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return held->routeResult() != nullptr; }, 60)) << "an answer came";
    EXPECT_EQ(UserDefaults::standard().stringForKey("CalculateRouteMode").value_or(""), c.mode);
    EXPECT_EQ(held->startPlaceHint()->text(), c.startText);
    EXPECT_EQ(held->endPlaceHint()->text(), c.endText);
    EXPECT_EQ(held->curMode(), c.mode == "Car" ? GVRouteSearchViewController::ModeCar
                               : c.mode == "Walk" ? GVRouteSearchViewController::ModeWalk
                                                  : GVRouteSearchViewController::ModeBus);
    EXPECT_EQ(held->lastRequestURL().rfind(service.address(), 0), 0u) << held->lastRequestURL();
    EXPECT_TRUE(held->routeResult()->hasRoutes());
    EXPECT_EQ(kindOf(*held->routeResult()), c.kind);
    if (c.kind == Kind::Bus) {
      EXPECT_FALSE(held->resultTableView()->isHidden()) << "bus plans are listed";
      EXPECT_GT(held->tableViewNumberOfRowsInSection(*held->resultTableView(), 0), 0);
    }
  }

  application.setDelegate(nullptr);
  app.reset();
  unplugRouteLinks();
  RouteResultManager::setRouteSearchScreenBuilder({});
  LocationManager::setSourceOverride(std::nullopt);
  URLConnection::closeIdleConnections();
  Settings::shared().clearOverridesForTesting();
  UserDefaults::resetStandardForTesting();
}

}  // namespace
