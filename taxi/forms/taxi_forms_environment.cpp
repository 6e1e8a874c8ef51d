/*
 * Connects each question the taxi forms ask to a shared object of the app, and turns map points
 * into degrees. The functions that standard() installs look their object up on every call and keep
 * no pointer to it. current() builds one environment on first use and hands it out by reference,
 * so a member replaced there counts for every later call through it.
 */
#include "taxi/forms/taxi_forms_environment.hpp"

#include <cmath>

#include "core/server_addresses.hpp"
#include "map/view/gv_map_view.hpp"
#include "offline/offline_map_data_manager.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/ui/application.hpp"
#include "taxi/forms/taxi_history_manager.hpp"
#include "taxi/forms/taxi_settings_manager.hpp"

TaxiFormsEnvironment TaxiFormsEnvironment::standard() {
  TaxiFormsEnvironment env;
  env.settings = []() -> TaxiSettingsManager& { return TaxiSettingsManager::getInstance(); };
  env.history = []() -> TaxiHistoryManager& { return TaxiHistoryManager::defaultManager(); };
  env.isNetworkUnreachable = [] {
    auto offline = OfflineMapDataManager::defaultManager();
    return offline && offline->isNotReachable();
  };
  env.userPosition = []() -> std::optional<_ZGMapPoint> {
    GVMapView* view = GVMapView::defaultMapView();
    if (!view || !view->userLocationValid()) return std::nullopt;
    return view->userLocation()->mapPoint();
  };
  env.taxiServiceURL = [] { return serverURL(kPacketServiceServerSetting, ""); };
  env.openURL = [](const std::string& url) { platform::Application::sharedApplication().openURL(url); };
  return env;
}

TaxiFormsEnvironment& TaxiFormsEnvironment::current() {
  static platform::NeverDestroyed<TaxiFormsEnvironment> environment(standard());
  return *environment;
}

_ZGLocationCoordinate2D taxiDegreesOfMapPoint(_ZGMapPoint point) {
  constexpr double kUnits = 268435456.0;  // 2^28 map units around the world
  const double longitude = point.x * 360.0 / kUnits - 180.0;
  // Inverse Mercator, with y growing southwards. The middle of the map, x = y = 134217728, gives
  // longitude 0 and exp(0) = 1, hence latitude 0; y = 0 gives about 85.05.
  const double latitude = std::atan(std::exp((180.0 - point.y * 360.0 / kUnits) * M_PI / 180.0)) / (M_PI / 360.0) - 90.0;
  return {static_cast<float>(longitude), static_cast<float>(latitude)};
}
