/*
 * Holds two process-wide builder functions and makes route search screens through them, so this
 * code needs no route screen class. One builder takes no argument and serves the route button; the
 * other takes a destination. A screen is pushed only after its builder returned one, and a request
 * made before registration is logged and refused.
 */
#include "route/route_result_manager.hpp"

#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "widgets/gv_user_action_statistics.hpp"

namespace {

// The static is made on the first call, so a registration that runs during static initialisation
// finds it ready.
RouteResultManager::ScreenBuilder& routeSearchScreenBuilder() {
  static platform::NeverDestroyed<RouteResultManager::ScreenBuilder> builder;
  return *builder;
}

RouteResultManager::DestinationScreenBuilder& routeSearchToPlaceBuilder() {
  static platform::NeverDestroyed<RouteResultManager::DestinationScreenBuilder> builder;
  return *builder;
}

}  // namespace

void RouteResultManager::setRouteSearchToPlaceBuilder(DestinationScreenBuilder builder) {
  routeSearchToPlaceBuilder() = std::move(builder);
}

bool RouteResultManager::presentRouteSearchTo(platform::NavigationController& navigation,
                                              std::shared_ptr<GVPointInfo> destination) {
  auto screen = routeSearchScreenTo(std::move(destination));
  if (!screen) return false;
  navigation.pushViewController(std::move(screen), true);
  return true;
}

std::shared_ptr<platform::ViewController> RouteResultManager::routeSearchScreenTo(std::shared_ptr<GVPointInfo> destination) {
  const DestinationScreenBuilder& builder = routeSearchToPlaceBuilder();
  if (!builder) {
    platform::log(platform::LogLevel::Info, "RouteResultManager", "the route search screen is not in this build");
    return nullptr;
  }
  return builder(std::move(destination));
}

void RouteResultManager::setRouteSearchScreenBuilder(ScreenBuilder builder) {
  routeSearchScreenBuilder() = std::move(builder);
}

bool RouteResultManager::handleRouteButton() {
  // Counted before the checks, so a press that opens no screen counts too.
  GVUserActionStatistics::accumulate(kRouteButtonStatisticsKey);
  platform::NavigationController* navigation = baseController_ ? baseController_->navigationController() : nullptr;
  const ScreenBuilder& builder = routeSearchScreenBuilder();
  if (!builder) {
    platform::log(platform::LogLevel::Info, "RouteResultManager", "the route search screen is not in this build");
    return false;
  }
  // Tested before the builder runs, so no screen is built just to be dropped.
  if (!navigation) return false;
  auto screen = builder();
  if (!screen) return false;
  navigation->pushViewController(std::move(screen), true);
  return true;
}
