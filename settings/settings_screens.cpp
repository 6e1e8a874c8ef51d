/*
 * Registers builders and callbacks so that the main screen and the offline city list can open
 * pages and reach the map without depending on them directly. Nothing is built here; the lambdas
 * run later, when a tab, page or city is asked for.
 */
#include "settings/settings_screens.hpp"

#include "account/favorites/screens/favorite_view_controller.hpp"
#include "app/shell/badge_chain_manager.hpp"
#include "app/shell/base_view_controller.hpp"
#include "app/stats/user_op_data_manager.hpp"
#include "map/view/gv_map_view.hpp"
#include "offline/offline_data_view_controller.hpp"
#include "offline/offline_map_data_manager.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "search/city_data_manager.hpp"
#include "search/nearest_offline_city.hpp"
#include "settings/setting_controller.hpp"

void plugSettingsScreens() {
  BaseViewController::setTabScreenBuilder(TablebarIdMe, [] {
    // Building the tab's screen counts as visiting the settings entry, so its badge is reported as
    // tapped.
    BadgeChainManager::defaultManager()->tapOnBadge(SettingController::kBadgeSettingEntry);
    return std::make_shared<SettingController>();
  });

  OfflineDataViewController::Environment offline;
  offline.currentCityName = offlineCityOfTheMap;
  // Opening a city: the map tab, then the city's centre at its level.
  offline.openCityOnMap = [](const std::string& name) {
    platform::NotificationCenter::defaultCenter().post(GVSwitchTablebarNotification, platform::Value(int64_t{TablebarIdMap}));
    const auto center = CityDataManager::defaultManager().cityForKey(name);
    // The tab switch has already been posted by now, so an unknown city or a missing map view
    // still leads to the map tab, just without moving the centre.
    if (GVMapView* map = GVMapView::defaultMapView(); map && center) {
      map->setCenterCoordinate(center->center(), center->scale(), true);
    }
  };
  offline.accumulateStatus = [](std::string_view key, bool status) {
    UserOpDataManager::sharedInstance()->accumulateStatus(key, status);
  };
  // Set before the builder below is registered, so every list it creates finds these callbacks in
  // place.
  OfflineDataViewController::setEnvironment(std::move(offline));
  BaseViewController::setEntryScreenBuilder(BaseViewController::EntryScreen::OfflineCityList,
                                            [] { return std::make_shared<OfflineDataViewController>(); });
}
