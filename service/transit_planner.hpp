#pragma once
// Bus and metro plans over the sample city's transit lines: walk to a stop, ride, at most two
// changes to another line (walking up to 400 m between the two stops; no line ridden twice),
// walk to the goal. Plans are ranked by an estimate of the whole trip's time. Stateless; any
// thread.
#include <vector>

#include "service/road_network.hpp"

struct TransitLeg {
  const TransitLine* line = nullptr;
  size_t board = 0;   // stop index on the line
  size_t alight = 0;
};

struct TransitPlan {
  std::vector<TransitLeg> legs;  // one to three
  double seconds = 0;            // estimated
};

inline constexpr double kBusMetresPerSecond = 5.5;
inline constexpr double kMetroMetresPerSecond = 10.0;
inline constexpr double kSecondsPerStop = 30.0;

double rideSeconds(const TransitLine& line, size_t from, size_t to);

// The best plans, best first: at most one per line or sequence of lines.
std::vector<TransitPlan> planTransit(const RoadNetwork& network, ServerPoint start, ServerPoint dest, bool noSubway,
                                     size_t count);
