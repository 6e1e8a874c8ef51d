#pragma once
// The small records a route is made of: polyline points, segments of the three route kinds,
// car key places, traffic sections, bus stations and the car route's road groups. Positions are
// engine world units, lengths metres, times minutes. Main thread, like the route screens.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/ns_data_archive.hpp"
#include "core/zg_map_point.hpp"
#include "map/view/gv_rect.hpp"
#include "platform/foundation/value.hpp"

struct RoutePoint {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const RoutePoint&, const RoutePoint&) = default;
};

// The smallest rectangle holding every point (empty for none); its size computed wide, so points
// at the ends of the range give a true width.
GVRect boundingFrameOf(const std::vector<RoutePoint>& points);

struct RouteKeyPlace {
  std::string name;
  int32_t x = 0;
  int32_t y = 0;
  // Archive form: the name as an archive string, then x and y as unsigned 32-bit big-endian.
  void save(NSDataArchive& archive) const;
  void load(NSDataArchive& archive);
  // From an object with "name", "pointx", "pointy" (server units).
  static RouteKeyPlace fromJson(const platform::Value& object);
};

struct RouteTraffic {
  int32_t color = 0;
  int32_t from = 0;
  int32_t to = 0;
  int32_t speed = 0;
  int32_t distance = 0;
};

struct RouteBusStation {
  std::string name;
  std::string uid;
  _ZGMapPoint mapPoint;
  // Nothing when the value is not an object.
  static std::shared_ptr<RouteBusStation> busStationFromJson(const platform::Value& object);
};

class RouteSegment {
 public:
  virtual ~RouteSegment() = default;
  // Segment equality as the route record compares routes (each kind has its own rule).
  virtual bool isEqual(const RouteSegment& other) const = 0;

  std::string textInfo;
  int32_t coorStart = 0;
};

class RouteWalkSegment : public RouteSegment {
 public:
  // Nothing when the value is not an object.
  static std::shared_ptr<RouteWalkSegment> walkSegmentFromJson(const platform::Value& object);
  bool isEqual(const RouteSegment& other) const override { return this == &other; }

  // From the first tip: 1 footbridge ("o"), 2 underpass ("u"), else 0; 0 without tips.
  int32_t tipsType() const;
  int32_t tipsStartNum() const;
  int32_t tipsdCoorNum() const;

  std::string action;
  int32_t coorNum = 0;
  int32_t roadLength = 0;
  std::string roadName;
  platform::Value walkTips;  // the tips as sent
  std::string direction;
  _ZGMapPoint mapPoint;
};

class RouteBusSegment : public RouteSegment {
 public:
  enum : int32_t { kWalk = 0, kBus = 1, kRail = 2 };
  bool isEqual(const RouteSegment& other) const override;
  // The line's name and the names of its first two alternatives: "A/B/C".
  std::string optionsDescription() const;

  int32_t type = kWalk;
  std::string name;
  std::string direction;
  std::string on;
  std::string off;
  int32_t stopNum = 0;
  std::string walkDirection;
  int32_t roadLength = 0;
  int32_t time = 0;
  std::string onExit;
  std::string offExit;
  int32_t isTransfer = 0;
  int32_t tipsType = 0;
  int32_t tipsStartNum = 0;
  std::vector<std::shared_ptr<RouteWalkSegment>> detailSteps;
  std::vector<std::shared_ptr<RouteBusStation>> stations;
  std::vector<std::shared_ptr<RouteBusSegment>> options;
};

class RouteCarSegment : public RouteSegment {
 public:
  bool isEqual(const RouteSegment& other) const override;

  int32_t feeType = 0;
  std::string feeInfo;
  std::string action;
  std::vector<RouteKeyPlace> keyPlaces;
  std::vector<RouteKeyPlace> parkings;
  int32_t roadLength = 0;
  std::string direction;
  std::string roadName;
};

struct RouteSegmentLayer {
  bool isFreeway = false;
  std::string name;
  std::string exitName;
  int32_t distance = 0;
  std::vector<std::shared_ptr<RouteCarSegment>> segmentList;
};

// JSON reading shared by the route records: numbers as 32-bit integers (truncated), texts as the
// phone shows a value that is not text (numbers in decimal, anything else empty).
int32_t routeInt(const platform::Value& value);
// A total of such numbers, held at the int32 limits rather than wrapping: an answer's lengths
// and times come from outside and may each already stand at the limit.
int32_t routeSum(int32_t total, int32_t addend);
std::string routeText(const platform::Value& value);
// Server units to engine world units.
_ZGMapPoint routeServerPoint(const platform::Value& object);
