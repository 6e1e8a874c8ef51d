/*
 * Keeps a table of city centres with a map scale level for each and finds them by a loosely
 * written name. The shared table is filled once through load(), and addCity turns the scale text
 * into a level before storing the entry. cityForKey normalises the name, then tries it as it is
 * and with a suffix.
 */
#include "search/city_data_manager.hpp"

#include <array>
#include <utility>

#include "platform/foundation/never_destroyed.hpp"

namespace {

void removeAll(std::string& text, std::string_view piece) {
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at)) text.erase(at, piece.size());
}

}  // namespace

CityDataManager& CityDataManager::defaultManager() {
  // load() fills a local table inside the initialiser, so callers of defaultManager() get it only
  // once it is filled.
  static platform::NeverDestroyed<CityDataManager> shared([] {
    CityDataManager table;
    table.load();
    return table;
  }());
  return *shared;
}

void CityDataManager::addCity(std::string name, int32_t centerX, int32_t centerY, std::string_view scale) {
  auto city = std::make_shared<const CityCenter>(name, _ZGMapPoint{centerX, centerY}, scaleLevelForText(scale));
  // A later city of the same name replaces the earlier one.
  cities_.insert_or_assign(std::move(name), std::move(city));
}

int32_t CityDataManager::scaleLevelForText(std::string_view scale) {
  static constexpr std::array<std::pair<std::string_view, int32_t>, 8> kLevels = {{
      {"500m", 13}, {"1km", 12}, {"2.5km", 11}, {"5km", 10},
      {"10km", 9}, {"50km", 8}, {"100km", 7}, {"250km", 6},
  }};
  for (const auto& [text, level] : kLevels) {
    if (text == scale) return level;
  }
  // Matching is exact, so "5 km" with a space also ends here, at the level of "5km".
  return 10;
}

std::shared_ptr<const CityCenter> CityDataManager::cityForKey(std::string_view name) const {
  std::string key(name);
  // "北京市" is looked up as "北京", so a stored key that contains "市" could not be found.
  removeAll(key, "市");
  if (key == "香港") key = "香港特别行政区";
  if (key == "澳门") key = "澳门特别行政区";
  if (auto found = cities_.find(key); found != cities_.end()) return found->second;
  if (auto found = cities_.find(key + "地区"); found != cities_.end()) return found->second;
  return nullptr;
}

int32_t CityDataManager::scaleForOtherCity(std::string_view name) {
  return name == "全国" ? kCountryScale : kOtherCityScale;
}

std::vector<std::shared_ptr<const CityCenter>> CityDataManager::cities() const {
  std::vector<std::shared_ptr<const CityCenter>> all;
  all.reserve(cities_.size());
  for (const auto& [name, city] : cities_) all.push_back(city);
  return all;
}
