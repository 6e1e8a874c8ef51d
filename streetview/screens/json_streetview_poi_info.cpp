/*
 * Wraps the JSON of a street view spot in a record and reads its panorama id from it.
 */
#include "streetview/screens/json_streetview_poi_info.hpp"

#include "platform/ui/screen.hpp"

std::shared_ptr<JsonStreetviewPOIInfo> JsonStreetviewPOIInfo::withSpot(const platform::Value& spot) {
  auto record = std::make_shared<JsonStreetviewPOIInfo>();
  // Anything but a dictionary is replaced by an empty one, so the caller still gets a record.
  platform::Value content = spot.isDictionary() ? spot : platform::Value::dictionary();
  record->updateWithContent(content);
  return record;
}

std::optional<std::string> JsonStreetviewPOIInfo::svid() const {
  const platform::Value& svid = content()["svid"];
  if (!svid.isString()) return std::nullopt;
  return svid.asString();
}

bool JsonStreetviewPOIInfo::isRetina() { return platform::Screen::mainScreen().scale() >= 2.0; }
