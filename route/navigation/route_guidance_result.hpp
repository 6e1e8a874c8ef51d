#pragma once
// RouteGuidanceResult: a navigation route for the guidance engine, read from the navigation
// service's answer ("qt=carnav&s=2", command 241) or from the stored JSON of a car route picked in
// route search. It holds the engine's input records (route points, one junction event per answer
// segment, at most 64 roadside accessories), the route id sent back on recalculation, the totals,
// the traffic stretches for drawing, and per segment the junction images with the index of the
// one on show and of the one to fetch next. The answer text is kept whole for `jsonRoute`.
//
// Main thread only. Parsing never throws and never reads past the answer: wrong types read as 0
// or empty, texts are cut to the engine's 255 units, indexes are taken as they come (the engine
// clamps them when the route is loaded).
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "route/model/route_segments.hpp"
#include "route/nav/route_guidance_records.hpp"
#include "route/navigation/traffic_image_info.hpp"

class JsonRoute;

class RouteGuidanceResult {
 public:
  static constexpr int32_t kMaximumAccessories = 64;
  static constexpr int32_t kNavigationAnswerType = 44;

  // True when the text is a usable navigation route; on failure what was read before the
  // failing step stays (the text always; the id, totals and points once "info" was accepted).
  bool parse(std::string_view answer);
  // Replaces the route points by the "coors" text: the first pair absolute, then differences in
  // hundredths of a unit, summed in double precision and truncated per point.
  void parseNavPoints(std::string_view coors);

  std::shared_ptr<TrafficImageInfo> currentImageInfo() const { return firstImageOf(currentImageIndex_); }
  std::shared_ptr<TrafficImageInfo> nextDownloadImageInfo() const { return firstImageOf(nextImageIndex_); }
  // True outside the list (so a forward scan stops at its end), else whether the segment has images.
  bool hasImageInfoAtIndex(int32_t index) const;
  // A route record of the same answer, for favourites and the route card.
  std::shared_ptr<JsonRoute> jsonRoute() const;

  const std::vector<_RouteGuidanceMapPoint>& mapPoints() const { return mapPoints_; }
  int32_t mapPointsCount() const { return int32_t(mapPoints_.size()); }
  const std::vector<_RouteGuidanceEventPoint>& eventPoints() const { return eventPoints_; }
  int32_t eventPointsCount() const { return int32_t(eventPoints_.size()); }
  const _RouteGuidanceAccessoryPoint* accessoryPoints() const { return accessoryPoints_.data(); }
  int32_t accessoryPointsCount() const { return accessoryPointsCount_; }
  // Each element is a list of one stretch, as the route drawing takes them.
  const std::vector<std::vector<RouteTraffic>>& traffics() const { return traffics_; }
  const std::vector<std::vector<std::shared_ptr<TrafficImageInfo>>>& trafficImageArray() const {
    return trafficImageArray_;
  }

  int32_t totalDistance() const { return totalDistance_; }
  void setTotalDistance(int32_t metres) { totalDistance_ = metres; }
  int32_t totalTime() const { return totalTime_; }
  int32_t currentImageIndex() const { return currentImageIndex_; }
  void setCurrentImageIndex(int32_t index) { currentImageIndex_ = index; }
  int32_t nextImageIndex() const { return nextImageIndex_; }
  void setNextImageIndex(int32_t index) { nextImageIndex_ = index; }
  const std::string& routeId() const { return routeId_; }
  const std::string& jsonString() const { return jsonString_; }

 private:
  std::shared_ptr<TrafficImageInfo> firstImageOf(int32_t index) const;

  std::vector<_RouteGuidanceMapPoint> mapPoints_;
  std::array<_RouteGuidanceAccessoryPoint, kMaximumAccessories> accessoryPoints_{};
  std::vector<std::vector<RouteTraffic>> traffics_;
  std::vector<_RouteGuidanceEventPoint> eventPoints_;
  int32_t accessoryPointsCount_ = 0;
  int32_t totalDistance_ = 0;
  int32_t totalTime_ = 0;
  std::vector<std::vector<std::shared_ptr<TrafficImageInfo>>> trafficImageArray_;
  int32_t currentImageIndex_ = 0;
  int32_t nextImageIndex_ = 0;
  std::string routeId_;
  std::string jsonString_;
};
