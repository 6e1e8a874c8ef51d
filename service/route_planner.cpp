#include "service/route_planner.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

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

// A state is a link entered in one direction (link * 2, + 1 against its drawing).
struct Entry {
  double estimate;  // the cost so far and the bound of what is still to come
  int state;
  int node;  // where the state's link ends
};

// The states still to settle, least estimate first, then least state: a heap of four children
// a node, shallower than a binary one. Entries with equal keys are the same entry (a state is
// queued again only at a lower cost), so the order they leave in is that of any such queue.
class OpenSet {
 public:
  void clear() { heap_.clear(); }
  bool empty() const { return heap_.empty(); }
  void push(const Entry& entry) {
    size_t i = heap_.size();
    heap_.push_back(entry);
    while (i > 0) {
      const size_t parent = (i - 1) / 4;
      if (!before(entry, heap_[parent])) break;
      heap_[i] = heap_[parent];
      i = parent;
    }
    heap_[i] = entry;
  }
  Entry pop() {
    const Entry top = heap_.front();
    const Entry last = heap_.back();
    heap_.pop_back();
    const size_t n = heap_.size();
    if (n == 0) return top;
    size_t i = 0;
    while (true) {
      const size_t child = 4 * i + 1;
      if (child >= n) break;
      size_t least = child;
      for (size_t c = child + 1; c < std::min(child + 4, n); ++c) {
        if (before(heap_[c], heap_[least])) least = c;
      }
      if (!before(heap_[least], last)) break;
      heap_[i] = heap_[least];
      i = least;
    }
    heap_[i] = last;
    return top;
  }

 private:
  static bool before(const Entry& a, const Entry& b) {
    return a.estimate < b.estimate || (a.estimate == b.estimate && a.state < b.state);
  }
  std::vector<Entry> heap_;
};

// What one search needs beside the network, kept between the searches of one request: they share
// the goal, so the bounds of the cost still to come, once asked, hold for all of them.
struct SearchSpace {
  // By state: the least cost found to its end and the state before, valid when the state was
  // reached in this search (its mark is the search's), so a search starts without clearing them.
  struct Reached {
    double best;
    int previous;
    uint32_t mark;
  };
  std::vector<Reached> reached;
  uint32_t mark = 0;
  double best(int state) const {
    const Reached& r = reached[size_t(state)];
    return r.mark == mark ? r.best : std::numeric_limits<double>::infinity();
  }
  std::vector<double> toCome;  // by node: the bound of the cost still to come, NaN until asked
  OpenSet open;
  // With goal distances (the alternatives' searches), the least cost from each node to the goal
  // over the roads a search may take, turn rules and penalties left aside: an A* search backwards
  // from the goal towards the start (steered by the landmarks' bounds from the start), taken on
  // only as far as the nodes asked about need. A node it has settled has its least cost.
  bool goalDistances = false;
  std::vector<double> toGoal;
  std::vector<double> fromStart;  // the landmarks' bound from the start, NaN until asked
  std::vector<char> settled;
  OpenSet backward;  // entries' state: the node
};

std::optional<PlannedRoute> search(const RoadNetwork& network, int fromNode, int toNode, TravelMode mode,
                                   const RoutePreferences& preferences, const std::vector<double>* linkPenalty,
                                   SearchSpace& space) {
  if (fromNode < 0 || toNode < 0 || size_t(fromNode) >= network.nodeCount() || size_t(toNode) >= network.nodeCount()) {
    return std::nullopt;
  }
  if (fromNode == toNode) return PlannedRoute{};
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  const RouteMetric metric = mode == TravelMode::Walk           ? RouteMetric::Walk
                             : preferences.shortestDistance ? RouteMetric::CarDistance
                                                            : RouteMetric::CarTime;
  // The landmarks' lower bound of the cost still to come (route_landmarks.hpp): consistent, so
  // the first time the goal comes off the queue its cost is the least.
  const RouteLandmarks& landmarks = network.landmarks();
  const RouteGraph& graph = network.graph();
  const bool car = mode == TravelMode::Car;
  // The speed of each class for this traveller, looked up once instead of at every link.
  std::array<double, 6> speeds{};
  for (int speedClass = 0; speedClass < 6; ++speedClass) speeds[size_t(speedClass)] = travelSpeed(mode, speedClass);
  const bool byDistance = car && preferences.shortestDistance;
  const bool avoidExpressways = car && preferences.avoidExpressways;
  const auto passable = [&](const RouteGraph::Arc& arc) {
    if (!(speeds[arc.speedClass] > 0)) return false;
    if (car && arc.oneway && !arc.forward) return false;
    return !(avoidExpressways && arc.speedClass == 0);
  };
  const auto plainCost = [&](const RouteGraph::Arc& arc) { return byDistance ? arc.metres : arc.metres / speeds[arc.speedClass]; };
  if (space.toCome.size() != network.nodeCount()) {
    space.toCome.assign(network.nodeCount(), std::nan(""));
    if (space.goalDistances) {
      space.toGoal.assign(network.nodeCount(), kInfinity);
      space.fromStart.assign(network.nodeCount(), std::nan(""));
      space.settled.assign(network.nodeCount(), 0);
      space.toGoal[size_t(toNode)] = 0;
      space.backward.push({landmarks.lowerBound(metric, fromNode, toNode), toNode, toNode});
    }
  }
  // The goal distance of a node: the backward search goes on until it has settled the node. A
  // node's arcs out, turned round, are the ways into it.
  const auto goalDistance = [&](int node) {
    while (!space.settled[size_t(node)] && !space.backward.empty()) {
      const Entry next = space.backward.pop();
      if (space.settled[size_t(next.node)]) continue;
      space.settled[size_t(next.node)] = 1;
      const double reached = space.toGoal[size_t(next.node)];
      for (RouteGraph::Arc arc : graph.arcsFrom(next.node)) {
        arc.forward = !arc.forward;  // from arc.head into next.node
        if (!passable(arc) || space.settled[size_t(arc.head)]) continue;
        const double cost = reached + plainCost(arc);
        if (cost < space.toGoal[size_t(arc.head)]) {
          // Nodes the start cannot reach are never asked about.
          double& fromStart = space.fromStart[size_t(arc.head)];
          if (std::isnan(fromStart)) fromStart = landmarks.lowerBound(metric, fromNode, arc.head);
          if (fromStart == kInfinity) continue;
          space.toGoal[size_t(arc.head)] = cost;
          space.backward.push({cost + fromStart, arc.head, arc.head});
        }
      }
    }
    return space.toGoal[size_t(node)];
  };
  auto heuristic = [&](int node) {
    double& bound = space.toCome[size_t(node)];
    if (std::isnan(bound)) {
      // The goal distance is at least the landmarks' bound, which is taken over more roads; a little
      // below it, for the rounding of the sums and of the bounds that steer it.
      bound = space.goalDistances ? std::max(0.0, goalDistance(node) * (1 - 1e-6) - 1e-6)
                                  : landmarks.lowerBound(metric, node, toNode);
    }
    return bound;
  };
  const size_t states = network.links().size() * 2;
  if (space.reached.size() != states || space.mark == UINT32_MAX) {
    space.reached.assign(states, {kInfinity, -1, 0});
    space.mark = 0;
  }
  ++space.mark;
  OpenSet& open = space.open;
  open.clear();
  auto relax = [&](const RouteGraph::Arc& arc, double cost, int from) {
    double step = plainCost(arc);
    if (linkPenalty) step *= (*linkPenalty)[size_t(arc.link)];
    const double total = cost + step;
    const int state = arc.state();
    if (total < space.best(state)) {
      const double toCome = heuristic(arc.head);
      if (toCome == kInfinity) return;  // the goal is out of reach from there
      space.reached[size_t(state)] = {total, from, space.mark};
      open.push({total + toCome, state, arc.head});
    }
  };
  for (const RouteGraph::Arc& arc : graph.arcsFrom(fromNode)) {
    if (passable(arc)) relax(arc, 0, -1);
  }
  int reached = -1;
  while (!open.empty()) {
    const auto [estimate, state, node] = open.pop();
    if (estimate - heuristic(node) > space.best(state) + 1e-9) continue;  // a stale entry
    if (node == toNode) {
      reached = state;
      break;
    }
    const int link = state / 2;
    const bool restricts = car && network.restrictsTurnsFrom(link);
    const double cost = space.best(state);
    for (const RouteGraph::Arc& arc : graph.arcsFrom(node)) {
      if (!passable(arc)) continue;
      if (car) {
        if (arc.link == link) continue;  // no turning back at a junction
        if (restricts && network.isRestricted(link, arc.link)) continue;
      }
      relax(arc, cost, state);
    }
  }
  if (reached < 0) return std::nullopt;
  const auto& links = network.links();
  PlannedRoute route;
  for (int state = reached; state >= 0; state = space.reached[size_t(state)].previous) {
    route.steps.push_back({state / 2, state % 2 == 0});
  }
  std::reverse(route.steps.begin(), route.steps.end());
  for (const PlannedStep& step : route.steps) {
    const RoadLink& link = links[size_t(step.link)];
    route.metres += link.metres;
    route.seconds += link.metres / travelSpeed(mode, link.speedClass);
  }
  return route;
}

}  // namespace

std::optional<PlannedRoute> planRoute(const RoadNetwork& network, int fromNode, int toNode, TravelMode mode,
                                      const RoutePreferences& preferences, const std::vector<double>* linkPenalty) {
  SearchSpace space;
  return search(network, fromNode, toNode, mode, preferences, linkPenalty, space);
}

std::vector<PlannedRoute> planAlternatives(const RoadNetwork& network, int fromNode, int toNode,
                                           const RoutePreferences& preferences, size_t count) {
  std::vector<PlannedRoute> routes;
  std::vector<double> penalty(network.links().size(), 1.0);
  SearchSpace space;
  space.goalDistances = true;
  // used[k][link]: whether the k-th route kept takes the link.
  std::vector<std::vector<char>> used;
  for (size_t attempt = 0; attempt < count * 3 && routes.size() < count; ++attempt) {
    auto route = search(network, fromNode, toNode, TravelMode::Car, preferences, attempt == 0 ? nullptr : &penalty, space);
    if (!route) break;
    bool distinct = true;
    for (const std::vector<char>& earlier : used) {
      double shared = 0;
      for (const PlannedStep& step : route->steps) {
        if (earlier[size_t(step.link)]) shared += network.links()[size_t(step.link)].metres;
      }
      distinct = distinct && shared <= 0.8 * route->metres;
    }
    for (const PlannedStep& step : route->steps) penalty[size_t(step.link)] *= 1.6;
    if (distinct) {
      used.emplace_back(network.links().size(), 0);
      for (const PlannedStep& step : route->steps) used.back()[size_t(step.link)] = 1;
      routes.push_back(std::move(*route));
    }
  }
  return routes;
}
