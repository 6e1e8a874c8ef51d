#pragma once
// The route search screens' place in the application: registers the screen behind the main
// screen's route button and a place card's "route there", and gives the route queries and the
// point search the map's city and the common query suffix. The launch calls it once.
// Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/view_controller.hpp"

void registerRouteSearchScreens(std::function<std::string()> commonQueryParameters);
// The page of the main screen's route tab (no back button until a result list shows).
std::shared_ptr<platform::ViewController> makeRouteTabScreen();
