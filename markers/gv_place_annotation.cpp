/*
 * Hands out one shared annotation per place record from a table of weak pointers, which keeps no
 * annotation alive.
 */
#include "markers/gv_place_annotation.hpp"

#include <unordered_map>

#include "platform/foundation/never_destroyed.hpp"

std::shared_ptr<GVPlaceAnnotation> GVPlaceAnnotation::forPlace(const std::shared_ptr<JsonPOIInfo>& place) {
  // An entry's annotation holds its record, so a live entry's key cannot name another record.
  static platform::NeverDestroyed<std::unordered_map<const JsonPOIInfo*, std::weak_ptr<GVPlaceAnnotation>>> known;
  if (!place) return nullptr;
  auto& table = *known;
  if (auto found = table.find(place.get()); found != table.end()) {
    // An expired entry fails to lock and is overwritten below.
    if (auto annotation = found->second.lock()) return annotation;
  }
  // Sweeps only expired entries, so live ones may exceed 256.
  if (table.size() > 256) std::erase_if(table, [](const auto& entry) { return entry.second.expired(); });
  auto annotation = std::make_shared<GVPlaceAnnotation>(place);
  table[place.get()] = annotation;
  return annotation;
}
