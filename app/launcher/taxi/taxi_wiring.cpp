#include "app/launcher/taxi/taxi_wiring.hpp"

#include "account/favorites/screens/favorite_view_controller.hpp"
#include "app/launcher/taxi/taxi_form_plugs.hpp"
#include "app/shell/base_view_controller.hpp"
#include "deals/screens/gv_discover_controller.hpp"
#include "platform/foundation/notification_center.hpp"
#include "route/search/gv_route_search_view_controller.hpp"
#include "taxi/order/gv_taxi_data_mgr.hpp"
#include "taxi/screens/taxi_notifications.hpp"
#include "taxi/screens/taxi_screens.hpp"

namespace {

// The discover page brought the map forward over its stack and the main screen entered taxi
// mode; when the page was the discover tab, the map tab comes back too.
void showMapTabForTaxi() {
  platform::NotificationCenter::defaultCenter().post(GVSwitchTablebarNotification,
                                                     platform::Value(int64_t(TablebarIdMap)));
}

}  // namespace

void plugTaxiOrdering() {
  plugTaxiScreens();
  plugTaxiFormPages();
  GVDiscoverController::setTaxiModeStarter(showMapTabForTaxi);
  // The route search screen's taxi line: the main screen opens the taxi order for the route's ends.
  GVRouteSearchViewController::setTaxiCaller([](std::shared_ptr<GVPointInfo> start, std::shared_ptr<GVPointInfo> end) {
    auto request = std::make_shared<GVShowTaxiRequest>();
    request->showtaxi = true;
    request->startpoint = std::move(start);
    request->endpoint = std::move(end);
    platform::NotificationCenter::defaultCenter().post(GVShowTaxiNotification, request);
  });
}

void unplugTaxiOrdering() {
  GVDiscoverController::setTaxiModeStarter({});
  GVRouteSearchViewController::setTaxiCaller({});
  unplugTaxiFormPages();
}
