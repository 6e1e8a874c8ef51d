#pragma once
// JsonBuslineInfo: one bus or metro line as the route service describes it. It keeps the server's
// line dictionary and reads its fields on demand; from a dictionary with a "points" text it builds,
// once, the course in map units, one stop record per station and, for every stop, the index of the
// course point where it lies. JsonBusStationPOIInfo is the stop record: a place record whose
// callout, as it opens, moves the bus-line manager's focus to it.
//
// Bad input never throws: numbers that do not parse read as 0, an item of the course text with
// fewer than two numbers is skipped, missing fields read as nil, 0 or NO.
//
// Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ns_data_archive.hpp"
#include "core/place/json_poi_info.hpp"
#include "core/zg_map_point.hpp"
#include "map/view/gv_rect.hpp"
#include "platform/foundation/value.hpp"
#include "route/model/route_segments.hpp"

class JsonBusStationPOIInfo : public JsonPOIInfo {
 public:
  // A stop made from one station dictionary (a place dictionary).
  static std::shared_ptr<JsonBusStationPOIInfo> withStation(platform::Value station);
  // Moves the bus-line manager's focus to this stop and names the line in its address.
  void calloutWillAppear();
};

class JsonBuslineInfo {
 public:
  static constexpr double kAcceptableStopMetres = 2000.0;
  static constexpr const char* kSubwayCompany = "271022";

  explicit JsonBuslineInfo(platform::Value dictionary = platform::Value());

  const platform::Value& dictionary() const { return dictionary_; }
  // Rebuilds the derived lists (when the new dictionary holds "points").
  void setDictionary(platform::Value dictionary);

  const std::vector<RoutePoint>& points() const { return points_; }
  const std::vector<std::shared_ptr<JsonBusStationPOIInfo>>& annotations() const { return annotations_; }
  const std::vector<int32_t>& annotationIndexOnline() const { return annotationIndexOnline_; }
  void setAnnotations(std::vector<std::shared_ptr<JsonBusStationPOIInfo>> stops) { annotations_ = std::move(stops); }
  void setAnnotationIndexOnline(std::vector<int32_t> indices) { annotationIndexOnline_ = std::move(indices); }

  std::optional<std::string> uid() const;
  std::optional<std::string> reverseUid() const;
  // The station dictionaries (an empty array when there are none).
  platform::Value stations() const;
  // The name without a bracketed "first-last" note.
  std::optional<std::string> name() const;
  std::optional<std::string> startTime() const;
  std::optional<std::string> endTime() const;
  int32_t stopNum() const;
  double price() const;
  double distance() const;
  bool isSubway() const;
  // "from - to", else the bracketed note of the name when it holds a "-", else nil.
  std::optional<std::string> fromToDescription() const;

  // The bounding box of the course in map units; zero without points.
  GVRect lineFrame() const;
  // The first stop strictly nearer than 2000 m to the point; with a rectangle, that rectangle
  // becomes one centred on the point holding the stop with a margin.
  std::shared_ptr<JsonBusStationPOIInfo> nearestAcceptableStopFromPoint(_ZGMapPoint point, GVRect* fittedInRect) const;
  static double distance2From(const RoutePoint& from, _ZGMapPoint to);

  // The dictionary as one data item of JSON text; load reads it back (false when it does not read).
  void save(NSDataArchive& archive) const;
  bool load(NSDataArchive& archive);

 private:
  std::optional<std::string> text(const char* key) const;
  void rebuild();

  platform::Value dictionary_;
  std::vector<RoutePoint> points_;
  std::vector<std::shared_ptr<JsonBusStationPOIInfo>> annotations_;
  std::vector<int32_t> annotationIndexOnline_;
};
