#pragma once
// RouteResultManager: the route feature's companion of the main map screen. It knows the main
// screen (not owned) and the segment pager of route preview, and answers the main screen's route
// button by pushing a new route search screen onto the main screen's navigation controller.
//
// The route search screen is built by the builder the route screens register
// (setRouteSearchScreenBuilder); until one is registered the button counts and logs that the
// screen is not in this build.
//
// Main thread only.
#include <functional>
#include <memory>

#include "core/place/gv_point_info.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/view_controller.hpp"

class RouteResultManager {
 public:
  static constexpr std::string_view kRouteButtonStatisticsKey = "I_M_R";

  using ScreenBuilder = std::function<std::shared_ptr<platform::ViewController>()>;
  // Process-wide: the route screens register theirs once.
  static void setRouteSearchScreenBuilder(ScreenBuilder builder);
  // The route search screen towards a place (a place card's "route there"): its destination set,
  // the list shown first instead of the map.
  using DestinationScreenBuilder =
      std::function<std::shared_ptr<platform::ViewController>(std::shared_ptr<GVPointInfo> destination)>;
  static void setRouteSearchToPlaceBuilder(DestinationScreenBuilder builder);
  // Pushes the screen towards `destination` on `navigation`, animated; false (and a log line) when
  // the route screens are not in this build.
  static bool presentRouteSearchTo(platform::NavigationController& navigation, std::shared_ptr<GVPointInfo> destination);
  // The route search screen towards `destination`, unpushed; null (and a log line) when the route
  // screens are not in this build.
  static std::shared_ptr<platform::ViewController> routeSearchScreenTo(std::shared_ptr<GVPointInfo> destination);

  platform::ViewController* baseController() const { return baseController_; }
  void setBaseController(platform::ViewController* controller) { baseController_ = controller; }
  const std::shared_ptr<platform::ViewController>& routeMapController() const { return routeMapController_; }
  void setRouteMapController(std::shared_ptr<platform::ViewController> controller) {
    routeMapController_ = std::move(controller);
  }

  // Counts "I_M_R" and pushes a new route search screen, animated. False when no screen was pushed.
  bool handleRouteButton();

 private:
  platform::ViewController* baseController_ = nullptr;
  std::shared_ptr<platform::ViewController> routeMapController_;
};
