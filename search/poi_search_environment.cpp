// The standard surroundings of the place-search manager: the shared map view, the offline-map
// manager's network flag, the platform's alert and the widgets' statistics seam. The badge chains
// and the bus-line manager live above; the application plugs them in.
#include <memory>
#include <optional>

#include "map/view/gv_map_view.hpp"
#include "offline/offline_map_data_manager.hpp"
#include "platform/ui/alert_view.hpp"
#include "search/poi_search_data_manager.hpp"
#include "widgets/gv_user_action_statistics.hpp"

namespace {

constexpr const char* kAlertButton = "我知道了";

}  // namespace

POISearchEnvironment POISearchEnvironment::standard() {
  POISearchEnvironment environment;
  environment.currentCity = [] {
    GVMapView* view = GVMapView::defaultMapView();
    return view ? view->currentCity() : std::string();
  };
  environment.visibleMapRect = [] {
    GVMapView* view = GVMapView::defaultMapView();
    return view ? view->visibleMapRect() : GVRect{};
  };
  // The map view's own record, made on the first accepted fix.
  environment.userLocation = []() -> std::shared_ptr<JsonPOIInfo> {
    GVMapView* view = GVMapView::defaultMapView();
    return view ? view->userLocation() : nullptr;
  };
  environment.moveMap = [](_ZGMapPoint centre, int32_t scale) {
    if (GVMapView* view = GVMapView::defaultMapView()) view->setCenterCoordinate(centre, scale, true);
  };
  environment.isNetworkUnreachable = [] { return OfflineMapDataManager::defaultManager()->isNotReachable(); };
  environment.showAlert = [](const std::string& message) {
    auto alert = std::make_shared<platform::AlertView>(std::string(), message, std::weak_ptr<platform::AlertViewDelegate>(),
                                                       std::optional<std::string>(kAlertButton));
    alert->show();
  };
  environment.accumulate = [](std::string_view key) { GVUserActionStatistics::accumulate(key); };
  return environment;
}
