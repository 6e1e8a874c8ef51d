// The main map screen's way back from the modes that other screens open over the map: the route
// result (mode 2), the point picker (mode 5, base_view_point_picker.cpp) and the results around a
// point (mode 7). Entering them parked the calling screens in the UI-mode stack; these put them
// back on the navigation stack and, except for the search-around back button, restore the mode.
#include "app/shell/base_view_controller.hpp"
#include "app/shell/base_view_ui_mode.hpp"
#include "core/ui/reverse_animated.hpp"
#include "deals/screens/gv_discover_controller.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "search/bar/poi_search_answer_routing.hpp"
#include "stats/user_op_data_manager.hpp"

using namespace platform;

namespace {

// Route types of the route card container.
constexpr int kRouteTypeWalk = 75;
constexpr int kRouteTypeCar = 44;
constexpr int kRouteTypeBus = 15;

BaseViewController::RouteCardContainerHooks& routeCardHooks() {
  static NeverDestroyed<BaseViewController::RouteCardContainerHooks> hooks;
  return *hooks;
}

const char* routeBackKey(int routeType) {
  switch (routeType) {
    case kRouteTypeWalk: return "I_R_M_WALK_BACK";
    case kRouteTypeCar: return "I_R_M_CAR_BACK";
    case kRouteTypeBus: return "I_R_M_BUS_BACK";
    default: return nullptr;
  }
}

}  // namespace

void BaseViewController::setRouteCardContainerHooks(RouteCardContainerHooks hooks) { routeCardHooks() = std::move(hooks); }

void BaseViewController::handleRouteDetailButtonBackEvent() {
  if (uiMode() == BaseViewUIModeRouteResult && routeCardHooks().routeType) {
    if (const auto type = routeCardHooks().routeType()) {
      if (const char* key = routeBackKey(*type)) UserOpDataManager::accumulate(key);
    }
  }
  if (auto* navigation = navigationController()) ReverseAnimated::popMapViewControllerAnimated(*navigation, true);
  restoreUiModeAndHideRouteDetailContainer();
}

void BaseViewController::restoreUiModeAndHideRouteDetailContainer() {
  restoreUiMode();
  if (routeCardHooks().hide) routeCardHooks().hide();
}

bool BaseViewController::isPOISearchResultListControllerInStack() {
  for (const auto& screen : stackedViewControllers()) {
    if (POISearchResultScreens::isResultList(screen.get())) return true;
  }
  return false;
}

void BaseViewController::handleMapSearchAroundBackButton() {
  const bool inStack = isPOISearchResultListControllerInStack();
  if (auto* navigation = navigationController()) ReverseAnimated::popMapViewControllerAnimated(*navigation, true);
  if (!inStack) NotificationCenter::defaultCenter().post(GVHandleBackFromCircumMapNotification);
}

void BaseViewController::handleMapSearchAroundListButton() {
  POISearchScreenRequest request;
  request.screen = POISearchAnswerScreen::ResultList;
  request.isAroundSearchResult = true;
  request.isBackwardFocusPOI = true;
  auto list = POISearchResultScreens::build(request, {});
  auto* navigation = navigationController();
  if (list && navigation) navigation->pushViewController(list, true);
}
