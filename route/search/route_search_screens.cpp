/*
 * Connects the route search screen to the code that opens it and to the services it queries.
 * Registration only stores callbacks: screens are created when a builder runs, and the city is
 * asked for at each call.
 */
#include "route/search/route_search_screens.hpp"

#include "map/view/gv_map_view.hpp"
#include "route/route_result_manager.hpp"
#include "route/route_search_data_manager.hpp"
#include "route/search/gv_route_point_search.hpp"
#include "route/search/gv_route_search_view_controller.hpp"

void registerRouteSearchScreens(std::function<std::string()> commonQueryParameters) {
  RouteResultManager::setRouteSearchScreenBuilder([] { return GVRouteSearchViewController::create(); });
  RouteResultManager::setRouteSearchToPlaceBuilder([](std::shared_ptr<GVPointInfo> destination) {
    auto screen = GVRouteSearchViewController::create();
    screen->setEndPoint(std::move(destination));
    screen->setIsJumpToMap(false);
    return screen;
  });
  RouteSearchEnvironment route;
  route.currentCity = [] {
    GVMapView* view = GVMapView::defaultMapView();
    // Without a map view the city is an empty string.
    return view ? view->currentCity() : std::string();
  };
  // Copied here because the same function is needed again for the point search, which takes it by
  // move as its last use.
  route.commonQueryParameters = commonQueryParameters;
  RouteSearchDataManager::defaultManager().setEnvironment(std::move(route));
  POISearchEnvironment points = POISearchEnvironment::standard();
  points.commonQueryParameters = std::move(commonQueryParameters);
  GVRoutePointSearch::setEnvironment(std::move(points));
}

std::shared_ptr<platform::ViewController> makeRouteTabScreen() {
  auto screen = GVRouteSearchViewController::create();
  screen->doDisableBackButton();
  return screen;
}
