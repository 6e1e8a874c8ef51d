#pragma once
// A deterministic, time-varying congestion model of one city's traffic roads, so the map shows
// traffic that changes as the day goes on: a morning and an evening rush hour (China time), a
// slow wave that rolls across town, and a fixed lean per road. The state of a road depends only
// on the road and the time step, so every client asking at the same time sees the same traffic
// and a partial reply lists exactly the roads that changed since the stamp it names.
//
// Read-only after construction: any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/traffic_reply.hpp"
#include "service/traffic_roads.hpp"

class TrafficModel {
 public:
  static constexpr int64_t kStepSeconds = 60;
  // A partial request whose stamp is older than this gets every road, as a full reply would.
  static constexpr int64_t kMaxPartialSteps = 24 * 60;

  explicit TrafficModel(std::vector<TrafficRoadSite> roads) : roads_(std::move(roads)) {}

  static int64_t stepAt(int64_t unixSeconds);
  // Six digits: the step modulo 1,000,000.
  static std::string stampOf(int64_t step);
  // The latest step at or before nowStep that the stamp names; nothing when the stamp is not six
  // digits.
  static std::optional<int64_t> stepOfStamp(std::string_view stamp, int64_t nowStep);

  uint8_t stateOf(const TrafficRoadSite& road, int64_t step) const;
  // Every road with its state at the step.
  std::vector<RoadState> allRoads(int64_t step) const;
  // The roads whose state at step differs from their state at sinceStep.
  std::vector<RoadState> changedRoads(int64_t sinceStep, int64_t step) const;

  const std::vector<TrafficRoadSite>& roads() const { return roads_; }

 private:
  std::vector<TrafficRoadSite> roads_;
};
