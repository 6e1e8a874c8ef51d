/*
 * Reads route JSON into segments, stations and places, and supplies the helpers the loaders share.
 * Numbers pass through routeInt and totals through routeSum, which stop at the 32-bit limits
 * instead of wrapping, and positions go through routeServerPoint into client coordinates. The
 * factories for stations and walking steps return null for a value that is not an object, so
 * callers must test the result.
 */
#include "route/model/route_segments.hpp"

#include <algorithm>
#include <limits>

#include "core/coordinate_transformer.hpp"

// Clamps rather than truncates: 3000000000 becomes 2147483647. A plain cast would keep the low
// bits and could turn a large length negative.
int32_t routeInt(const platform::Value& value) {
  const int64_t n = value.asInt(0);
  if (n > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (n < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return int32_t(n);
}

int32_t routeSum(int32_t total, int32_t addend) {
  // Widened before adding, because signed 32-bit overflow is undefined behaviour.
  const int64_t sum = int64_t(total) + int64_t(addend);
  if (sum > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (sum < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return int32_t(sum);
}

// A number is accepted as text too; other kinds of value give an empty string.
std::string routeText(const platform::Value& value) {
  if (value.isString() || value.isNumber()) return value.asString();
  return {};
}

_ZGMapPoint routeServerPoint(const platform::Value& object) {
  return {CoordinateTransformer::serverToClientX(routeInt(object["pointx"])),
          CoordinateTransformer::serverToClientY(routeInt(object["pointy"]))};
}

void RouteKeyPlace::save(NSDataArchive& archive) const {
  archive.writeString(name);
  // Coordinates travel as unsigned bits and load casts them back, so -1 is stored as 4294967295
  // and returns as -1. Both methods must keep the order name, x, y.
  archive.writeUInt(uint32_t(x));
  archive.writeUInt(uint32_t(y));
}

void RouteKeyPlace::load(NSDataArchive& archive) {
  name = archive.readString().value_or("");
  x = int32_t(archive.readUInt());
  y = int32_t(archive.readUInt());
}

RouteKeyPlace RouteKeyPlace::fromJson(const platform::Value& object) {
  RouteKeyPlace place;
  place.name = routeText(object["name"]);
  const _ZGMapPoint p = routeServerPoint(object);
  place.x = p.x;
  place.y = p.y;
  return place;
}

std::shared_ptr<RouteBusStation> RouteBusStation::busStationFromJson(const platform::Value& object) {
  if (!object.isDictionary()) return nullptr;
  auto station = std::make_shared<RouteBusStation>();
  station->name = routeText(object["name"]);
  station->uid = routeText(object["uid"]);
  station->mapPoint = routeServerPoint(object);
  return station;
}

std::shared_ptr<RouteWalkSegment> RouteWalkSegment::walkSegmentFromJson(const platform::Value& object) {
  if (!object.isDictionary()) return nullptr;
  auto segment = std::make_shared<RouteWalkSegment>();
  segment->action = routeText(object["action"]);
  segment->coorNum = routeInt(object["coorNum"]);
  segment->coorStart = routeInt(object["coorStart"]);
  segment->roadLength = routeInt(object["roadLength"]);
  segment->roadName = routeText(object["roadName"]);
  segment->textInfo = routeText(object["textInfo"]);
  // Kept as JSON; the three tip getters read its first entry on demand.
  segment->walkTips = object["walk_tips"];
  segment->direction = routeText(object["dir"]);
  return segment;
}

// Uses the same codes as the tips of a bus plan's walk: 1 for "o", 2 for "u", 0 for anything else.
int32_t RouteWalkSegment::tipsType() const {
  const std::string_view type = walkTips[size_t(0)]["type"].asStringView();
  if (type == "o") return 1;
  if (type == "u") return 2;
  return 0;
}

int32_t RouteWalkSegment::tipsStartNum() const { return routeInt(walkTips[size_t(0)]["coor_start"]); }

int32_t RouteWalkSegment::tipsdCoorNum() const { return routeInt(walkTips[size_t(0)]["coor_num"]); }

bool RouteBusSegment::isEqual(const RouteSegment& other) const {
  const auto* bus = dynamic_cast<const RouteBusSegment*>(&other);
  if (bus == nullptr || bus->type != type) return false;
  // Two walks are equal whatever their length or path; rides must match in name and both stops.
  if (type == kWalk) return true;
  return name == bus->name && on == bus->on && off == bus->off;
}

std::string RouteBusSegment::optionsDescription() const {
  std::string text = name;
  // Looks at the first two options only: line A with options B, C and D reads A/B/C. An unnamed
  // option is skipped but still uses up one of the two places.
  for (size_t i = 0; i < options.size() && i < 2; ++i) {
    if (!options[i]->name.empty()) text += "/" + options[i]->name;
  }
  return text;
}

bool RouteCarSegment::isEqual(const RouteSegment& other) const {
  const auto* car = dynamic_cast<const RouteCarSegment*>(&other);
  return car != nullptr && car->textInfo == textInfo;
}

// Gives origin and size, not two corners: x values from 10 to 40 yield origin 10 and width 30. No
// points give a default frame.
GVRect boundingFrameOf(const std::vector<RoutePoint>& points) {
  if (points.empty()) return GVRect{};
  int32_t minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
  for (const RoutePoint& p : points) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  return GVRect{{minX, minY}, {int32_t(int64_t(maxX) - minX), int32_t(int64_t(maxY) - minY)}};
}
