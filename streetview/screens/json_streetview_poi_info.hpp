#pragma once
// JsonStreetviewPOIInfo: one recommended scenic spot of the street-view configuration, a place
// record over the spot's object (its "pointx" and "pointy" already in server units). It reads
// the spot's own fields: the picture, the description, the angles to look at it and its panorama.
//
// Main thread only, like every place record.
#include <memory>
#include <optional>
#include <string>

#include "core/place/json_poi_info.hpp"

class JsonStreetviewPOIInfo : public JsonPOIInfo {
 public:
  // A record over a copy of the spot object.
  static std::shared_ptr<JsonStreetviewPOIInfo> withSpot(const platform::Value& spot);

  std::string pic() const { return content()["photo"].asString(); }
  std::string des() const { return content()["des"].asString(); }
  float horizontalAngle() const { return static_cast<float>(content()["ha"].asDouble()); }
  float verticalAngle() const { return static_cast<float>(content()["va"].asDouble()); }
  // The spot's own "svid", never the place record's "xpinfo"."svid".
  std::optional<std::string> svid() const;
  bool hasStreetview() const { return true; }
  static bool isRetina();
};
