#include "service/transit_planner.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kWalkMetresPerSecond = 1.2;
constexpr double kStreetDetour = 1.3;  // streets are longer than the straight line
constexpr double kChangeSeconds = 300;
constexpr double kChangeWalkMetres = 400;

double walkSeconds(ServerPoint a, ServerPoint b) { return groundMetres(a, b) * kStreetDetour / kWalkMetresPerSecond; }

// For every stop k of a line: the best way to reach it from `origin` (walk to a stop i, ride to k).
struct Reach {
  double seconds = std::numeric_limits<double>::infinity();
  size_t from = 0;
};

std::vector<Reach> reachFrom(const TransitLine& line, ServerPoint origin) {
  std::vector<Reach> reach(line.stops.size());
  for (size_t i = 0; i < line.stops.size(); ++i) {
    const double walk = walkSeconds(origin, line.stops[i].point);
    for (size_t k = 0; k < line.stops.size(); ++k) {
      if (k == i) continue;
      const double total = walk + rideSeconds(line, i, k);
      if (total < reach[k].seconds) reach[k] = {total, i};
    }
  }
  return reach;
}

}  // namespace

double rideSeconds(const TransitLine& line, size_t from, size_t to) {
  const double metres = std::fabs(line.stops[to].alongMetres - line.stops[from].alongMetres);
  const double speed = line.type == 2 ? kMetroMetresPerSecond : kBusMetresPerSecond;
  return metres / speed + kSecondsPerStop * double(from > to ? from - to : to - from);
}

std::vector<TransitPlan> planTransit(const RoadNetwork& network, ServerPoint start, ServerPoint dest, bool noSubway,
                                     size_t count) {
  std::vector<const TransitLine*> lines;
  for (const TransitLine& line : network.lines()) {
    if (line.stops.size() >= 2 && !(noSubway && line.type == 2)) lines.push_back(&line);
  }
  std::vector<TransitPlan> plans;
  std::vector<std::vector<Reach>> reach;
  for (const TransitLine* line : lines) reach.push_back(reachFrom(*line, start));

  for (size_t a = 0; a < lines.size(); ++a) {
    const TransitLine& line = *lines[a];
    TransitPlan best{{}, std::numeric_limits<double>::infinity()};
    for (size_t j = 0; j < line.stops.size(); ++j) {
      const double total = reach[a][j].seconds + walkSeconds(line.stops[j].point, dest);
      if (total < best.seconds) best = {{{&line, reach[a][j].from, j}}, total};
    }
    if (!best.legs.empty()) plans.push_back(best);
  }
  for (size_t a = 0; a < lines.size(); ++a) {
    for (size_t b = 0; b < lines.size(); ++b) {
      if (a == b) continue;
      const TransitLine& first = *lines[a];
      const TransitLine& second = *lines[b];
      TransitPlan best{{}, std::numeric_limits<double>::infinity()};
      for (size_t k = 0; k < first.stops.size(); ++k) {
        if (!std::isfinite(reach[a][k].seconds)) continue;
        for (size_t l = 0; l < second.stops.size(); ++l) {
          if (groundMetres(first.stops[k].point, second.stops[l].point) > kChangeWalkMetres) continue;
          const double atChange = reach[a][k].seconds + walkSeconds(first.stops[k].point, second.stops[l].point) +
                                  kChangeSeconds;
          for (size_t j = 0; j < second.stops.size(); ++j) {
            if (j == l) continue;
            const double total = atChange + rideSeconds(second, l, j) + walkSeconds(second.stops[j].point, dest);
            if (total < best.seconds) best = {{{&first, reach[a][k].from, k}, {&second, l, j}}, total};
          }
        }
      }
      if (!best.legs.empty()) plans.push_back(best);
    }
  }
  std::sort(plans.begin(), plans.end(), [](const TransitPlan& x, const TransitPlan& y) { return x.seconds < y.seconds; });
  if (plans.size() > count) plans.resize(count);
  return plans;
}
