/*
 * Computes a congestion state for a road from its id, its position and a minute step, with no
 * stored history. stateOf() adds up the time of day, a moving wave and a per-road lean; allRoads()
 * and changedRoads() apply it to the whole city. Because past states can be recomputed, a partial
 * reply needs just the old step, which stepOfStamp() recovers from the client's stamp.
 */
#include "service/traffic_model.hpp"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "service/service_request.hpp"

namespace {

constexpr int64_t kStampModulus = 1000000;
constexpr double kChinaOffsetHours = 8.0;
constexpr double kWaveSteps = 40.0;             // one wave passes a road every 40 minutes
constexpr double kWaveLengthMapUnits = 60000.0;  // about 7.5 km at the sample city's latitude

// Gives 1 at the centre and about 0.61 one width away on either side.
double bell(double x, double centre, double width) {
  const double d = (x - centre) / width;
  return std::exp(-0.5 * d * d);
}

// A fixed value in [0, 1) per road id (an integer hash, so it never depends on the platform).
double leanOf(uint32_t roadId) {
  uint32_t h = roadId * 0x9E3779B1u;
  h ^= h >> 15;
  h *= 0x85EBCA77u;
  h ^= h >> 13;
  return (h & 0xFFFF) / 65536.0;
}

}  // namespace

// Second -1 and second -60 both give step -1, and second -61 gives -2.
int64_t TrafficModel::stepAt(int64_t unixSeconds) {
  // Floor division, so that times before 1970 still fall into the step that holds them.
  return unixSeconds >= 0 ? unixSeconds / kStepSeconds : -((-unixSeconds + kStepSeconds - 1) / kStepSeconds);
}

std::string TrafficModel::stampOf(int64_t step) {
  char text[8];
  // The remainder of a negative step is negative, so the modulus is added and taken again: step -1
  // becomes 999999.
  const int64_t wrapped = ((step % kStampModulus) + kStampModulus) % kStampModulus;
  std::snprintf(text, sizeof text, "%06lld", static_cast<long long>(wrapped));
  return text;
}

std::optional<int64_t> TrafficModel::stepOfStamp(std::string_view stamp, int64_t nowStep) {
  if (stamp.size() != 6 || stamp.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  const auto named = parseDecimal(stamp, 0, kStampModulus - 1);
  if (!named) return std::nullopt;
  const int64_t nowWrapped = ((nowStep % kStampModulus) + kStampModulus) % kStampModulus;
  // Counts back across the wrap: at step 2000005 the stamp "999990" gives 5 - 999990, which wraps
  // to 15, so the step is 1999990.
  const int64_t back = ((nowWrapped - *named) % kStampModulus + kStampModulus) % kStampModulus;
  return nowStep - back;
}

uint8_t TrafficModel::stateOf(const TrafficRoadSite& road, int64_t step) const {
  const double hours = std::fmod(static_cast<double>(step) * kStepSeconds / 3600.0 + kChinaOffsetHours, 24.0);
  // fmod keeps the sign of its argument, so steps far enough before 1970 need a day added.
  const double hour = hours < 0 ? hours + 24.0 : hours;
  const double rush = std::max(bell(hour, 8.25, 1.0), bell(hour, 18.0, 1.3));
  const double daytime = bell(hour, 13.5, 4.0) * 0.25;
  // As the step grows, a crest moves towards smaller x + y, by 1500 map units a step.
  const double phase = static_cast<double>(step) / kWaveSteps + (static_cast<double>(road.x) + road.y) / kWaveLengthMapUnits;
  const double wave = 0.3 * std::sin(2.0 * std::numbers::pi * phase);
  // Without wave and lean, 08:15 scores about 0.71 (jammed) and 03:00 about 0.11 (free). The wave
  // shifts this by up to 0.3 and the lean by up to 0.25.
  const double score = 0.1 + daytime + 0.5 * rush + wave + (leanOf(road.roadId) - 0.5) * 0.5;
  if (score < 0.35) return 0;
  if (score < 0.65) return 1;
  return 2;
}

std::vector<RoadState> TrafficModel::allRoads(int64_t step) const {
  std::vector<RoadState> out;
  out.reserve(roads_.size());
  for (const TrafficRoadSite& road : roads_) out.push_back({road.roadId, stateOf(road, step)});
  return out;
}

std::vector<RoadState> TrafficModel::changedRoads(int64_t sinceStep, int64_t step) const {
  std::vector<RoadState> out;
  for (const TrafficRoadSite& road : roads_) {
    const uint8_t now = stateOf(road, step);
    // Only the two end steps are compared: a road that changed and changed back is left out, as
    // the client already shows its state.
    if (now != stateOf(road, sinceStep)) out.push_back({road.roadId, now});
  }
  return out;
}
