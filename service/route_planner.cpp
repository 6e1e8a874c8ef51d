#include "service/route_planner.hpp"

#include <algorithm>
#include <limits>
#include <queue>

double travelSpeed(TravelMode mode, int speedClass) {
  if (mode == TravelMode::Walk) return speedClass == 0 ? 0.0 : 1.2;
  static constexpr double kKilometresPerHour[] = {80, 60, 50, 40, 30, 0};
  return speedClass >= 0 && speedClass <= 5 ? kKilometresPerHour[speedClass] / 3.6 : 0.0;
}

std::vector<ServerPoint> PlannedRoute::points(const RoadNetwork& network) const {
  std::vector<ServerPoint> shape;
  for (const PlannedStep& step : steps) {
    const auto& linkPoints = network.links()[size_t(step.link)].points;
    const size_t n = linkPoints.size();
    for (size_t k = 0; k < n; ++k) {
      const ServerPoint p = step.forward ? linkPoints[k] : linkPoints[n - 1 - k];
      if (shape.empty() || !(shape.back() == p)) shape.push_back(p);
    }
  }
  return shape;
}

namespace {

struct Directed {
  int link;
  bool forward;
  int state() const { return link * 2 + (forward ? 0 : 1); }
  int end(const RoadNetwork& network) const {
    const RoadLink& l = network.links()[size_t(link)];
    return forward ? l.to : l.from;
  }
};

bool usable(const RoadLink& link, bool forward, TravelMode mode, const RoutePreferences& preferences) {
  if (travelSpeed(mode, link.speedClass) <= 0) return false;
  if (mode == TravelMode::Car) {
    if (link.oneway && !forward) return false;
    if (preferences.avoidExpressways && link.speedClass == 0) return false;
  }
  return true;
}

double costOf(const RoadLink& link, TravelMode mode, const RoutePreferences& preferences) {
  if (mode == TravelMode::Car && preferences.shortestDistance) return link.metres;
  return link.metres / travelSpeed(mode, link.speedClass);
}

}  // namespace

std::optional<PlannedRoute> planRoute(const RoadNetwork& network, int fromNode, int toNode, TravelMode mode,
                                      const RoutePreferences& preferences, const std::vector<double>* linkPenalty) {
  if (fromNode < 0 || toNode < 0 || size_t(fromNode) >= network.nodeCount() || size_t(toNode) >= network.nodeCount()) {
    return std::nullopt;
  }
  if (fromNode == toNode) return PlannedRoute{};
  const double fastest = mode == TravelMode::Walk ? 1.2 : 80 / 3.6;
  const bool byDistance = mode == TravelMode::Car && preferences.shortestDistance;
  const ServerPoint goal = network.node(toNode);
  auto heuristic = [&](int node) {
    const double metres = groundMetres(network.node(node), goal);
    return byDistance ? metres : metres / fastest;
  };
  const size_t states = network.links().size() * 2;
  std::vector<double> best(states, std::numeric_limits<double>::infinity());
  std::vector<int> previous(states, -1);
  using Entry = std::pair<double, int>;  // estimated total, state
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
  auto relax = [&](Directed next, double cost, int from) {
    const RoadLink& link = network.links()[size_t(next.link)];
    double step = costOf(link, mode, preferences);
    if (linkPenalty) step *= (*linkPenalty)[size_t(next.link)];
    const double total = cost + step;
    if (total < best[size_t(next.state())]) {
      best[size_t(next.state())] = total;
      previous[size_t(next.state())] = from;
      open.push({total + heuristic(next.end(network)), next.state()});
    }
  };
  for (int linkIndex : network.linksAt(fromNode)) {
    const RoadLink& link = network.links()[size_t(linkIndex)];
    for (bool forward : {true, false}) {
      if ((forward ? link.from : link.to) != fromNode || !usable(link, forward, mode, preferences)) continue;
      relax({linkIndex, forward}, 0, -1);
    }
  }
  int reached = -1;
  while (!open.empty()) {
    const auto [estimate, state] = open.top();
    open.pop();
    const Directed current{state / 2, state % 2 == 0};
    const int node = current.end(network);
    if (estimate - heuristic(node) > best[size_t(state)] + 1e-9) continue;  // a stale entry
    if (node == toNode) {
      reached = state;
      break;
    }
    for (int linkIndex : network.linksAt(node)) {
      const RoadLink& link = network.links()[size_t(linkIndex)];
      for (bool forward : {true, false}) {
        if ((forward ? link.from : link.to) != node || !usable(link, forward, mode, preferences)) continue;
        if (mode == TravelMode::Car) {
          if (linkIndex == current.link) continue;  // no turning back at a junction
          if (network.isRestricted(current.link, linkIndex)) continue;
        }
        relax({linkIndex, forward}, best[size_t(state)], state);
      }
    }
  }
  if (reached < 0) return std::nullopt;
  PlannedRoute route;
  for (int state = reached; state >= 0; state = previous[size_t(state)]) {
    route.steps.push_back({state / 2, state % 2 == 0});
  }
  std::reverse(route.steps.begin(), route.steps.end());
  for (const PlannedStep& step : route.steps) {
    const RoadLink& link = network.links()[size_t(step.link)];
    route.metres += link.metres;
    route.seconds += link.metres / travelSpeed(mode, link.speedClass);
  }
  return route;
}

std::vector<PlannedRoute> planAlternatives(const RoadNetwork& network, int fromNode, int toNode,
                                           const RoutePreferences& preferences, size_t count) {
  std::vector<PlannedRoute> routes;
  std::vector<double> penalty(network.links().size(), 1.0);
  for (size_t attempt = 0; attempt < count * 3 && routes.size() < count; ++attempt) {
    auto route = planRoute(network, fromNode, toNode, TravelMode::Car, preferences, attempt == 0 ? nullptr : &penalty);
    if (!route) break;
    bool distinct = true;
    for (const PlannedRoute& earlier : routes) {
      double shared = 0;
      for (const PlannedStep& step : route->steps) {
        for (const PlannedStep& other : earlier.steps) {
          if (other.link == step.link) {
            shared += network.links()[size_t(step.link)].metres;
            break;
          }
        }
      }
      distinct = distinct && shared <= 0.8 * route->metres;
    }
    for (const PlannedStep& step : route->steps) penalty[size_t(step.link)] *= 1.6;
    if (distinct) routes.push_back(std::move(*route));
  }
  return routes;
}
