/*
 * Hands the settings and offline pages the functions they need, so that they reach the badges,
 * root navigation, map and statistics without depending on them directly. The callbacks fetch
 * their managers when they run, and the pages are made when a builder is called, not at plug time.
 */
#include "app/settings/settings_screens.hpp"

#include "account/favorites/screens/favorite_view_controller.hpp"
#include "app/shell/badge_chain_manager.hpp"
#include "app/shell/base_view_controller.hpp"
#include "app/shell/ri_zar_app_delegate.hpp"
#include "map/view/gv_map_view.hpp"
#include "offline/offline_data_view_controller.hpp"
#include "offline/offline_map_data_manager.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "search/city_data_manager.hpp"
#include "search/nearest_offline_city.hpp"
#include "settings/setting_controller.hpp"
#include "settings/settings_shell_link.hpp"
#include "stats/user_op_data_manager.hpp"

void plugSettingsScreens() {
  SettingsShellLink shell;
  shell.hiddenForBadge = [](int badgeId) { return BadgeChainManager::defaultManager()->hiddenForBadge(badgeId); };
  shell.tapOnBadge = [](int badgeId) { BadgeChainManager::defaultManager()->tapOnBadge(badgeId); };
  // Gives null while there is no application delegate, so whoever calls it has to check.
  shell.rootNavigation = []() -> platform::NavigationController* {
    RIZarAppDelegate* app = RIZarAppDelegate::sharedDelegate();
    return app ? app->frameController() : nullptr;
  };
  setSettingsShellLink(std::move(shell));

  BaseViewController::setTabScreenBuilder(TablebarIdMe, [] {
    // Building the settings page counts as a tap on its entry's badge, reported before the page is
    // made.
    BadgeChainManager::defaultManager()->tapOnBadge(SettingController::kBadgeSettingEntry);
    return std::make_shared<SettingController>();
  });

  OfflineDataViewController::Environment offline;
  offline.currentCityName = offlineCityOfTheMap;
  // Opening a city: the map tab, then the city's centre at its level.
  offline.openCityOnMap = [](const std::string& name) {
    // The tab switches before the city is looked up. An unknown name or a missing map view
    // therefore still brings up the map tab, but leaves the map's centre and scale alone.
    platform::NotificationCenter::defaultCenter().post(GVSwitchTablebarNotification, platform::Value(int64_t{TablebarIdMap}));
    const auto center = CityDataManager::defaultManager().cityForKey(name);
    if (GVMapView* map = GVMapView::defaultMapView(); map && center) {
      map->setCenterCoordinate(center->center(), center->scale(), true);
    }
  };
  offline.accumulateStatus = [](std::string_view key, bool status) {
    UserOpDataManager::sharedInstance()->accumulateStatus(key, status);
  };
  OfflineDataViewController::setEnvironment(std::move(offline));
  BaseViewController::setEntryScreenBuilder(BaseViewController::EntryScreen::OfflineCityList,
                                            [] { return std::make_shared<OfflineDataViewController>(); });
}
