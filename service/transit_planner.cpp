/*
 * Tries each ordered sequence of one, two or three different usable lines, finds the quickest ride
 * through it and ranks the results by estimated seconds. For the first line, reachFrom picks the
 * boarding stop for each alighting stop and firstRide turns that into arrivals; changeTo carries
 * arrivals over to a further line. After each ride addBestPlan adds the walk to the goal. Legs
 * point at the lines themselves, so plans are usable only while those lines live.
 */
#include "service/transit_planner.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kWalkMetresPerSecond = 1.2;
constexpr double kStreetDetour = 1.3;  // streets are longer than the straight line
// Charged on top of the walk between the two stops, so a change without any walk still costs 300
// s.
constexpr double kChangeSeconds = 300;
constexpr double kChangeWalkMetres = 400;

// For example, 120 m in a straight line count as 156 m of street and take 130 s.
double walkSeconds(ServerPoint a, ServerPoint b) { return groundMetres(a, b) * kStreetDetour / kWalkMetresPerSecond; }

// For every stop k of a line: the best way to reach it from `origin` (walk to a stop i, ride to k).
struct Reach {
  // Infinity marks a stop that cannot be reached; callers test it with isfinite.
  double seconds = std::numeric_limits<double>::infinity();
  size_t from = 0;
};

std::vector<Reach> reachFrom(const TransitLine& line, ServerPoint origin) {
  std::vector<Reach> reach(line.stops.size());
  for (size_t i = 0; i < line.stops.size(); ++i) {
    const double walk = walkSeconds(origin, line.stops[i].point);
    for (size_t k = 0; k < line.stops.size(); ++k) {
      // Riding to the boarding stop itself is no ride, so each leg covers at least one stop.
      if (k == i) continue;
      const double total = walk + rideSeconds(line, i, k);
      if (total < reach[k].seconds) reach[k] = {total, i};
    }
  }
  return reach;
}

}  // namespace

// Distance and stop count are both taken without sign, so a line can be ridden in either
// direction. A bus ride of 1100 m over two stops takes 1100 / 5.5 + 2 * 30 = 260 s.
double rideSeconds(const TransitLine& line, size_t from, size_t to) {
  const double metres = std::fabs(line.stops[to].alongMetres - line.stops[from].alongMetres);
  const double speed = line.type == 2 ? kMetroMetresPerSecond : kBusMetresPerSecond;
  // The indexes are unsigned: subtracting the larger from the smaller would wrap to a huge count.
  return metres / speed + kSecondsPerStop * double(from > to ? from - to : to - from);
}

namespace {

// The best way found so far to stand at each stop of the last line ridden.
struct Arrival {
  double seconds = std::numeric_limits<double>::infinity();
  std::vector<TransitLeg> legs;
};

std::vector<Arrival> firstRide(const TransitLine& line, const std::vector<Reach>& reach) {
  std::vector<Arrival> arrivals(line.stops.size());
  for (size_t j = 0; j < line.stops.size(); ++j) {
    if (std::isfinite(reach[j].seconds)) arrivals[j] = {reach[j].seconds, {{&line, reach[j].from, j}}};
  }
  return arrivals;
}

// A change from the last line ridden to `next`: a short walk between two stops, then a ride.
std::vector<Arrival> changeTo(const TransitLine& last, const std::vector<Arrival>& arrivals, const TransitLine& next) {
  // First stage: the earliest time to be ready at each stop of `next`, with the legs ridden until
  // then.
  std::vector<Arrival> boarded(next.stops.size());
  for (size_t k = 0; k < last.stops.size(); ++k) {
    if (!std::isfinite(arrivals[k].seconds)) continue;
    for (size_t l = 0; l < next.stops.size(); ++l) {
      // The limit applies to the straight line; 400 m of it are then charged as 520 m of street,
      // about 433 s.
      if (groundMetres(last.stops[k].point, next.stops[l].point) > kChangeWalkMetres) continue;
      const double seconds = arrivals[k].seconds + walkSeconds(last.stops[k].point, next.stops[l].point) + kChangeSeconds;
      if (seconds < boarded[l].seconds) boarded[l] = {seconds, arrivals[k].legs};
    }
  }
  // Second stage: from each stop where `next` can be boarded, ride to each other stop and keep the
  // quickest.
  std::vector<Arrival> out(next.stops.size());
  for (size_t l = 0; l < next.stops.size(); ++l) {
    if (!std::isfinite(boarded[l].seconds)) continue;
    for (size_t j = 0; j < next.stops.size(); ++j) {
      if (j == l) continue;
      const double seconds = boarded[l].seconds + rideSeconds(next, l, j);
      if (seconds >= out[j].seconds) continue;
      out[j] = {seconds, boarded[l].legs};
      out[j].legs.push_back({&next, l, j});
    }
  }
  return out;
}

// The best plan that ends with these arrivals and a walk to the goal; nothing when none arrives.
void addBestPlan(const TransitLine& last, const std::vector<Arrival>& arrivals, ServerPoint dest,
                 std::vector<TransitPlan>& plans) {
  TransitPlan best{{}, std::numeric_limits<double>::infinity()};
  for (size_t j = 0; j < last.stops.size(); ++j) {
    if (!std::isfinite(arrivals[j].seconds)) continue;
    const double total = arrivals[j].seconds + walkSeconds(last.stops[j].point, dest);
    if (total < best.seconds) best = {arrivals[j].legs, total};
  }
  // Legs are empty only when no stop had a finite arrival, so such a sequence adds no plan.
  if (!best.legs.empty()) plans.push_back(std::move(best));
}

}  // namespace

std::vector<TransitPlan> planTransit(const RoadNetwork& network, ServerPoint start, ServerPoint dest, bool noSubway,
                                     size_t count) {
  std::vector<const TransitLine*> lines;
  for (const TransitLine& line : network.lines()) {
    // A ride needs two different stops, so shorter lines are dropped here.
    if (line.stops.size() >= 2 && !(noSubway && line.type == 2)) lines.push_back(&line);
  }
  std::vector<TransitPlan> plans;
  for (size_t a = 0; a < lines.size(); ++a) {
    // `first` serves all second lines, and `second` below all third lines, so the shared part of a
    // trip is computed once.
    const std::vector<Arrival> first = firstRide(*lines[a], reachFrom(*lines[a], start));
    addBestPlan(*lines[a], first, dest, plans);
    for (size_t b = 0; b < lines.size(); ++b) {
      if (b == a) continue;
      const std::vector<Arrival> second = changeTo(*lines[a], first, *lines[b]);
      addBestPlan(*lines[b], second, dest, plans);
      for (size_t c = 0; c < lines.size(); ++c) {
        if (c == a || c == b) continue;
        addBestPlan(*lines[c], changeTo(*lines[b], second, *lines[c]), dest, plans);
      }
    }
  }
  // Plans with equal times keep the order in which the loops found them.
  std::stable_sort(plans.begin(), plans.end(), [](const TransitPlan& x, const TransitPlan& y) { return x.seconds < y.seconds; });
  if (plans.size() > count) plans.resize(count);
  return plans;
}
