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

#include "platform/ui/view_controller.hpp"

class RouteResultManager {
 public:
  static constexpr std::string_view kRouteButtonStatisticsKey = "I_M_R";

  using ScreenBuilder = std::function<std::shared_ptr<platform::ViewController>()>;
  // Process-wide: the route screens register theirs once.
  static void setRouteSearchScreenBuilder(ScreenBuilder builder);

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
