/*
 * Builds the category document as JSON text from the place catalogue. It walks the catalogue's
 * fixed list of names, counts the places of each, and adds an entry with icon, count text and
 * sub-categories where the count is not zero.
 */
#include "service/nearby_category_document.hpp"

#include "platform/foundation/json.hpp"
#include "service/place_catalog.hpp"

namespace {

// The app's own pictures of the categories it knows; the others go without one.
std::string iconOf(const std::string& category) {
  // The match is on the exact name; any other category still gets an "iconurl", holding an empty
  // string.
  if (category == "美食") return "category_food.png";
  if (category == "酒店") return "category_hotel.png";
  if (category == "银行") return "category_bank.png";
  if (category == "医院") return "category_hospital.png";
  if (category == "加油站") return "category_station.png";
  if (category == "购物") return "category_market.png";
  if (category == "停车场") return "category_parking.png";
  if (category == "公交站") return "category_bus.png";
  if (category == "地铁站") return "category_sub.png";
  return {};
}

}  // namespace

std::string nearbyCategoryDocument(const PlaceCatalog& catalog, int64_t version) {
  platform::Value categories = platform::Value::array();
  // Entries keep the order of categoryNames, and every name costs one pass over all places.
  for (const std::string& name : PlaceCatalog::categoryNames()) {
    size_t count = 0;
    for (const CatalogPlace& place : catalog.places()) count += place.category == name;
    if (count == 0) continue;
    platform::Value subs = platform::Value::array();
    for (const std::string& sub : catalog.subCategoriesOf(name)) subs.push(platform::Value::dictionary({{"subname", platform::Value(sub)}}));
    categories.push(platform::Value::dictionary({
        {"name", platform::Value(name)},
        {"iconurl", platform::Value(iconOf(name))},
        {"desc", platform::Value(std::to_string(count) + "个地点")},
        {"subcategory", std::move(subs)},
    }));
  }
  const platform::Value document =
      platform::Value::dictionary({{"version", platform::Value(version)}, {"categoty", std::move(categories)}});
  // A document that cannot be written comes back as an empty string, so callers see no separate
  // error.
  return platform::writeJSON(document).valueOr(std::string());
}
