#pragma once
// The nearby screens' place in the application: the search bar's "更多" entry opens the nearby
// page in its "more" mode, the suggestion pane lists and clears the nearby search history, and a
// place callout's left accessory opens the nearby search screen. The launch calls
// registerNearbyScreens once, and gives the main map screen makeNearbyPage as its nearby page.
//
// Main thread only.
#include <functional>
#include <memory>

#include "core/place/json_poi_info.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "search/nearby/gv_near_by_main_page_view_controller.hpp"

// `makeNavigation` wraps a screen presented over the map in the application's navigation
// controller kind.
using NearbyNavigationFactory =
    std::function<std::shared_ptr<platform::NavigationController>(std::shared_ptr<platform::ViewController> root)>;
void registerNearbyScreens(NearbyNavigationFactory makeNavigation);

// The nearby page around a centre (the current one when none is given); `jumpFrom` is told when
// the page is left.
std::shared_ptr<GVNearByMainPageViewController> makeNearbyPage(std::shared_ptr<JsonPOIInfo> centre,
                                                               std::weak_ptr<GVNearbyJumpSource> jumpFrom = {});
