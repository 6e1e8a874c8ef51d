#pragma once
// Places for the favourites tests: a record at a position with a name, optionally synced.
#include <memory>
#include <string>

#include "core/place/json_poi_info.hpp"

inline std::shared_ptr<JsonPOIInfo> placeAt(int x, int y, const std::string& name) {
  auto place = JsonPOIInfo::initWithContent(platform::Value::dictionary(
      {{"name", name}, {"pointx", std::to_string(x)}, {"pointy", std::to_string(y)}, {"addr", "A & B 路"}}));
  place->setName(name);
  return place;
}

inline std::shared_ptr<JsonPOIInfo> syncedAt(int x, int y, const std::string& name, int64_t id, int64_t stamp) {
  auto place = placeAt(x, y, name);
  place->setIdentify(platform::Value(id));
  place->setLastEditTime(platform::Value(stamp));
  return place;
}
