#pragma once
// Test and benchmark helper: the least cost between two nodes of the road network found by a
// plain Dijkstra search over directed links, under the route planner's rules (cars keep to
// one-way streets, forbidden turns and the ban on turning back at a junction; walkers use every
// street but expressways in both directions), to check the planner's answers against; and the
// cost of a planned route by the same measure (seconds, or metres for a car's shortest route).
#include <functional>
#include <limits>
#include <optional>
#include <queue>
#include <utility>
#include <vector>

#include "service/route_planner.hpp"

namespace testsupport {

inline double referenceLinkCost(const RoadLink& link, TravelMode mode, const RoutePreferences& preferences) {
  if (mode == TravelMode::Car && preferences.shortestDistance) return link.metres;
  return link.metres / travelSpeed(mode, link.speedClass);
}

inline bool referenceUsable(const RoadLink& link, bool forward, TravelMode mode, const RoutePreferences& preferences) {
  if (travelSpeed(mode, link.speedClass) <= 0) return false;
  if (mode != TravelMode::Car) return true;
  return !(link.oneway && !forward) && !(preferences.avoidExpressways && link.speedClass == 0);
}

inline double plannedRouteCost(const RoadNetwork& network, const PlannedRoute& route, TravelMode mode,
                               const RoutePreferences& preferences) {
  double cost = 0;
  for (const PlannedStep& step : route.steps) cost += referenceLinkCost(network.links()[size_t(step.link)], mode, preferences);
  return cost;
}

inline std::optional<double> referenceRouteCost(const RoadNetwork& network, int fromNode, int toNode, TravelMode mode,
                                                 const RoutePreferences& preferences) {
  if (fromNode == toNode) return 0.0;
  const auto& links = network.links();
  std::vector<double> best(links.size() * 2, std::numeric_limits<double>::infinity());
  using Entry = std::pair<double, int>;  // cost, link * 2 + (backward ? 1 : 0)
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
  const auto leave = [&](int node, int arrivedBy, double cost) {
    for (int index : network.linksAt(node)) {
      const RoadLink& link = links[size_t(index)];
      for (bool forward : {true, false}) {
        if ((forward ? link.from : link.to) != node || !referenceUsable(link, forward, mode, preferences)) continue;
        if (mode == TravelMode::Car && arrivedBy >= 0 && (index == arrivedBy || network.isRestricted(arrivedBy, index))) continue;
        const int state = index * 2 + (forward ? 0 : 1);
        const double total = cost + referenceLinkCost(link, mode, preferences);
        if (total < best[size_t(state)]) {
          best[size_t(state)] = total;
          open.push({total, state});
        }
      }
    }
  };
  leave(fromNode, -1, 0);
  while (!open.empty()) {
    const auto [cost, state] = open.top();
    open.pop();
    if (cost > best[size_t(state)]) continue;
    const RoadLink& link = links[size_t(state / 2)];
    const int node = state % 2 == 0 ? link.to : link.from;
    if (node == toNode) return cost;
    leave(node, state / 2, cost);
  }
  return std::nullopt;
}

}  // namespace testsupport
