#pragma once
// JsonRoute: the one record of a route (bus plan, car route or walk route). It keeps the route's
// JSON whole as {"content": route} so that it can be stored and sent on unchanged, and parses it
// once, when made, into the fields the screens read. Main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ns_data_archive.hpp"
#include "core/place/gv_point_info.hpp"
#include "map/view/gv_rect.hpp"
#include "platform/foundation/value.hpp"
#include "route/model/route_segments.hpp"

// What a route screen draws: the polyline in engine world units.
class GVRouteDrawable {
 public:
  virtual ~GVRouteDrawable() = default;
  virtual const std::vector<RoutePoint>& points() const = 0;
};

// A route search's two ends, as the search on show holds them (either may be missing).
struct JsonRouteEnds {
  std::shared_ptr<GVPointInfo> start;
  std::shared_ptr<GVPointInfo> dest;
};

class JsonRoute : public GVRouteDrawable {
 public:
  static constexpr int32_t kTypeBus = 15;
  static constexpr int32_t kTypeCar = 44;
  static constexpr int32_t kTypeWalk = 75;

  JsonRoute() = default;
  // {"content": content}, parsed at once.
  static std::shared_ptr<JsonRoute> initWithContent(platform::Value content);
  // An object with "content"; a content given as JSON text is read and put back in its place.
  static std::shared_ptr<JsonRoute> initWithDictionary(platform::Value dictionary);

  // Where a route's answer leaves an end unnamed, the end takes the name of the route search on
  // show. The route search plugs its ends in when it is made; until then there are none.
  static void setSearchEnds(std::function<JsonRouteEnds()> ends);

  // Reads the JSON text at the index into jsonTotal; NO when it is no JSON.
  bool loadRoute(const std::vector<std::string>& texts, size_t index);
  // Reads one archive data item as UTF-8 JSON into jsonTotal; NO when no value came out.
  bool load(NSDataArchive& archive);
  void save(NSDataArchive& archive) const;
  void saveRoute(std::vector<std::string>& texts) const;
  std::string jsonString() const;           // the content alone, as JSON text
  const platform::Value& jsonContent() const { return jsonTotal_["content"]; }
  const platform::Value& jsonTotal() const { return jsonTotal_; }

  bool isTypeBus() const { return type == kTypeBus; }
  bool isTypeCar() const { return type == kTypeCar; }
  bool isTypeWalk() const { return type == kTypeWalk; }
  bool isHassub() const;
  bool isOldVersionForWalk() const;
  bool isEqual(const JsonRoute& other) const;

  // Made on first need from the time in milliseconds ("%.0lf.r") and kept.
  const std::string& storedFileName();
  void setStoredFileName(std::string name) { storedFileName_ = std::move(name); }

  const std::vector<RoutePoint>& points() const override { return points_; }
  std::vector<RoutePoint>& mutablePoints() { return points_; }
  GVRect frame() const { return frame_; }
  void calcMBR();

  // The two polyline encodings.
  static std::vector<RoutePoint> parseBusPoints(std::string_view text);
  static std::vector<RoutePoint> parseNavPoints(std::string_view text);

  void loadFromJson(const platform::Value& content);

  std::shared_ptr<GVPointInfo> startPoint;
  std::shared_ptr<GVPointInfo> endPoint;
  int32_t cond = 0;
  int32_t type = 0;
  std::vector<std::shared_ptr<RouteSegmentLayer>> segmentLayers;
  std::vector<std::shared_ptr<RouteSegment>> segmentsTest;
  std::vector<std::vector<RouteTraffic>> traffics;
  std::string description;
  int32_t time = 0;
  int32_t distance = 0;
  int32_t walkDistance = 0;
  int32_t lightCount = 0;
  int32_t trafficOverview = 0;
  std::string distanceInfo;
  int32_t recommendForBus = 0;

 private:
  void loadBusFromJson(const platform::Value& content);
  void loadRouteFromJson(const platform::Value& content);
  void loadWalkFromJson(const platform::Value& content);
  std::shared_ptr<RouteBusSegment> busWalk(const platform::Value& transfer, bool withTips);
  void loadJsonTotal(platform::Value total);

  platform::Value jsonTotal_;
  std::vector<RoutePoint> points_;
  GVRect frame_;
  std::optional<std::string> storedFileName_;
};
