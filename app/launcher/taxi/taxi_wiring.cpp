#include "app/launcher/taxi/taxi_wiring.hpp"

#include "app/launcher/taxi/taxi_form_plugs.hpp"
#include "app/shell/base_view_controller.hpp"
#include "deals/screens/gv_discover_controller.hpp"
#include "platform/foundation/notification_center.hpp"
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
}

void unplugTaxiOrdering() {
  GVDiscoverController::setTaxiModeStarter({});
  unplugTaxiFormPages();
}
