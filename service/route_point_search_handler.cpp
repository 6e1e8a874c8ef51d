/*
 * Answers a keyword search over the place catalog with a JSON body. The parameters are read as
 * text, the whole catalog is matched and ranked in one pass, and the city then decides between two
 * reply shapes: a list of places, or a single group that carries the catalog's city and a match
 * count. Both leave through the same serializer, so a failed write turns into a data error in one
 * spot.
 */
#include "service/route_point_search_handler.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "core/coordinate_transformer.hpp"
#include "platform/foundation/json.hpp"

namespace {

constexpr int kDefaultCount = 10;
constexpr int kMaxCount = 50;
constexpr int kTypeInOtherCity = 8;

// A missing parameter reads as empty text, so callers treat absent and empty alike.
std::string textOf(const ServiceRequest& request, std::string_view key) {
  const std::string* value = request.value(key);
  return value ? *value : std::string();
}

ServiceAnswer pointSearchAnswer(const platform::Value& root) {
  const auto text = platform::writeJSON(root);
  if (!text.ok()) return ServiceAnswer::dataError("cannot write the answer");
  return ServiceAnswer::ok("application/json", std::vector<uint8_t>(text->begin(), text->end()));
}

// Catalog indices of the places whose names hold the keyword, best fits first.
std::vector<size_t> matchesOf(const PlaceCatalog& catalog, const std::string& keyword) {
  // The branches exclude each other, so a place enters once, with its best rank. Names are
  // compared byte for byte, so letter case counts.
  std::vector<std::pair<int, size_t>> ranked;
  const auto& places = catalog.places();
  for (size_t i = 0; i < places.size(); ++i) {
    const std::string& name = places[i].name;
    if (name == keyword) {
      ranked.emplace_back(0, i);
    } else if (name.starts_with(keyword)) {
      ranked.emplace_back(1, i);
    } else if (name.find(keyword) != std::string::npos) {
      ranked.emplace_back(2, i);
    }
  }
  // Stable, so places of equal rank keep their catalog order: ranks 2, 0, 2, 1 for places 0 to 3
  // give 1, 3, 0, 2.
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<size_t> indices;
  for (const auto& [rank, index] : ranked) indices.push_back(index);
  return indices;
}

platform::Value poiOf(const CatalogPlace& place) {
  return platform::Value::dictionary({{"uid", place.uid},
                                      {"name", place.name},
                                      {"addr", place.addr},
                                      {"pointx", CoordinateTransformer::serverXToLongitude(place.point.x)},
                                      {"pointy", CoordinateTransformer::serverYToLatitude(place.point.y)}});
}

}  // namespace

ServiceAnswer answerRoutePointSearch(const PlaceCatalog& catalog, const ServiceRequest& request) {
  const std::string keyword = textOf(request, "wd");
  const std::string city = textOf(request, "c");
  const bool onlyInCity = textOf(request, "nj") == "1";
  const int requested = static_cast<int>(platform::Value(textOf(request, "rn")).asInt(kDefaultCount));
  // Zero or a negative number means the default, not an empty list: −5 gives 10, while 200 is cut
  // to 50.
  const int count = std::clamp(requested > 0 ? requested : kDefaultCount, 1, kMaxCount);

  // An empty keyword has to be caught here: every name starts with empty text, so matchesOf would
  // return the whole catalog.
  const std::vector<size_t> matches = keyword.empty() ? std::vector<size_t>() : matchesOf(catalog, keyword);
  const bool inSampleCity = city.empty() || catalog.isSampleCity(city);
  if (!inSampleCity) {
    if (onlyInCity || matches.empty()) return pointSearchAnswer(platform::Value::dictionary({{"pois", platform::Value::array()}}));
    // The count covers all matches; the requested limit applies only to the place list below.
    platform::Value group = platform::Value::dictionary({{"cname", catalog.city().name},
                                                         {"code", catalog.city().code},
                                                         {"num", static_cast<int64_t>(matches.size())},
                                                         {"cities", platform::Value::array()}});
    platform::Value result = platform::Value::array();
    result.push(std::move(group));
    return pointSearchAnswer(platform::Value::dictionary(
        {{"info", platform::Value::dictionary({{"type", kTypeInOtherCity}, {"error", 0}})},
         {"detail", platform::Value::dictionary({{"result", std::move(result)}})}}));
  }
  platform::Value pois = platform::Value::array();
  for (size_t i = 0; i < matches.size() && i < static_cast<size_t>(count); ++i) {
    pois.push(poiOf(catalog.places()[matches[i]]));
  }
  return pointSearchAnswer(platform::Value::dictionary({{"pois", std::move(pois)}}));
}
