#pragma once
// Where the nearby screens push and pop: a screen's own navigation controller or, for a page shown
// inside a tab of the main map screen (no stack of its own), the application's root navigation
// controller. And the centre the nearby searches take when the opener gave none.
//
// Main thread only.
#include <memory>

#include "core/place/json_poi_info.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/view_controller.hpp"

platform::NavigationController* nearbyNavigationController(const platform::ViewController& screen);
// Whether the controller is on the navigation controller's stack.
bool isInNavigationStack(const platform::NavigationController& navigation, const platform::ViewController* screen);
// The user's position on the shared map view, or before the first fix a place named "地图中心点" at
// the map's centre; nothing without a map view.
std::shared_ptr<JsonPOIInfo> currentNearbyCentre();
