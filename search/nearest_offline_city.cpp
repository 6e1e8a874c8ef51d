/*
 * Maps a position to a city of the offline table by comparing it with the built-in city centres,
 * and uses this for the default map view when the map's own city name is not in the table.
 */
#include "search/nearest_offline_city.hpp"

#include "map/view/gv_map_view.hpp"
#include "offline/offline_map_data_manager.hpp"
#include "search/city_data_manager.hpp"

namespace {

// About 100 km in client units at the latitudes of China.
constexpr double kNearestCityUnits = 800'000;

}  // namespace

std::optional<std::string> nearestOfflineCity(const OfflineMapDataManager& manager, _ZGMapPoint point) {
  const CityDataManager& centres = CityDataManager::defaultManager();
  std::optional<std::string> nearest;
  // Squared distances are compared, which spares the square root. An offset of 300,000 by 400,000
  // gives 2.5e11, below the limit of 6.4e11, and is accepted; a city exactly at the limit is not.
  double best = kNearestCityUnits * kNearestCityUnits;
  for (const auto& province : manager.provinceList()) {
    for (const auto& city : province->cityList()) {
      if (!city->areaID()) continue;  // a province entry
      const auto found = centres.cityForKey(city->name());
      // A city without a built-in centre cannot be measured and is passed over.
      if (!found) continue;
      const double dx = double(found->center().x) - point.x;
      const double dy = double(found->center().y) - point.y;
      if (dx * dx + dy * dy < best) {
        best = dx * dx + dy * dy;
        nearest = city->name();
      }
    }
  }
  return nearest;
}

std::optional<std::string> offlineCityOfTheMap() {
  GVMapView* map = GVMapView::defaultMapView();
  if (!map) return std::nullopt;
  const std::string name = map->currentCity();
  const auto manager = OfflineMapDataManager::defaultManager();
  if (!name.empty() && manager->findCityByName(name)) return name;
  // The map names the district under its centre where the data has districts.
  return nearestOfflineCity(*manager, map->centerCoordinate());
}
