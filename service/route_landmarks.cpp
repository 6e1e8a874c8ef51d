#include "service/route_landmarks.hpp"

#include <cmath>
#include <functional>
#include <limits>
#include <queue>
#include <utility>

#include "service/road_network.hpp"
#include "service/route_planner.hpp"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The cost of crossing a link by the metric along (forward) or against its drawing; infinity
// where the metric's traveller may not.
double linkCost(const RoadLink& link, bool forward, RouteMetric metric) {
  const TravelMode mode = metric == RouteMetric::Walk ? TravelMode::Walk : TravelMode::Car;
  const double speed = travelSpeed(mode, link.speedClass);
  if (speed <= 0) return kInfinity;
  if (mode == TravelMode::Car && link.oneway && !forward) return kInfinity;
  return metric == RouteMetric::CarDistance ? link.metres : link.metres / speed;
}

// Least costs from `source` to every node (or, `reversed`, from every node to `source`).
void leastCosts(const RoadNetwork& network, int source, RouteMetric metric, bool reversed, double* costs) {
  const size_t nodes = network.nodeCount();
  for (size_t n = 0; n < nodes; ++n) costs[n] = kInfinity;
  using Entry = std::pair<double, int>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
  costs[source] = 0;
  open.push({0, source});
  while (!open.empty()) {
    const auto [cost, node] = open.top();
    open.pop();
    if (cost > costs[node]) continue;
    for (int index : network.linksAt(node)) {
      const RoadLink& link = network.links()[size_t(index)];
      for (bool forward : {true, false}) {
        // Leaving `node` along the link; reversed, arriving at `node` by it.
        const int start = forward ? link.from : link.to;
        const int end = forward ? link.to : link.from;
        if ((reversed ? end : start) != node) continue;
        const double step = linkCost(link, forward, metric);
        const int next = reversed ? start : end;
        if (step == kInfinity || cost + step >= costs[next]) continue;
        costs[next] = cost + step;
        open.push({costs[next], next});
      }
    }
  }
}

// Landmarks far apart: the node farthest from the middle of the network, then again and again
// the node farthest from every landmark chosen (by the straight line, among nodes with links).
std::vector<int> chooseLandmarks(const RoadNetwork& network, size_t count) {
  std::vector<int> used;
  double sx = 0, sy = 0;
  for (size_t n = 0; n < network.nodeCount(); ++n) {
    if (network.linksAt(int(n)).empty()) continue;
    used.push_back(int(n));
    sx += network.node(int(n)).x;
    sy += network.node(int(n)).y;
  }
  std::vector<int> chosen;
  if (used.empty()) return chosen;
  const double cx = sx / double(used.size()), cy = sy / double(used.size());
  std::vector<double> nearest(used.size(), kInfinity);
  const auto distance = [&](int node, double x, double y) { return std::hypot(network.node(node).x - x, network.node(node).y - y); };
  for (size_t i = 0; i < used.size(); ++i) nearest[i] = distance(used[i], cx, cy);
  while (chosen.size() < count && chosen.size() < used.size()) {
    size_t farthest = 0;
    for (size_t i = 1; i < used.size(); ++i) {
      if (nearest[i] > nearest[farthest]) farthest = i;
    }
    if (nearest[farthest] <= 0) break;
    const int landmark = used[farthest];
    chosen.push_back(landmark);
    for (size_t i = 0; i < used.size(); ++i) {
      nearest[i] = std::min(nearest[i], distance(used[i], network.node(landmark).x, network.node(landmark).y));
    }
  }
  return chosen;
}

}  // namespace

RouteLandmarks::RouteLandmarks(const RoadNetwork& network) : nodes_(network.nodeCount()) {
  const std::vector<int> landmarks = chooseLandmarks(network, kLandmarks);
  landmarks_ = landmarks.size();
  std::vector<double> costs(nodes_);
  for (RouteMetric metric : {RouteMetric::CarTime, RouteMetric::CarDistance, RouteMetric::Walk}) {
    Table& table = tables_[size_t(metric)];
    table.from.resize(landmarks_ * nodes_);
    table.to.resize(landmarks_ * nodes_);
    for (size_t l = 0; l < landmarks_; ++l) {
      leastCosts(network, landmarks[l], metric, false, costs.data());
      for (size_t n = 0; n < nodes_; ++n) table.from[n * landmarks_ + l] = costs[n];
      leastCosts(network, landmarks[l], metric, true, costs.data());
      for (size_t n = 0; n < nodes_; ++n) table.to[n * landmarks_ + l] = costs[n];
    }
  }
}

double RouteLandmarks::lowerBound(RouteMetric metric, int node, int goal) const {
  const Table& table = tables_[size_t(metric)];
  const double* fromNode = &table.from[size_t(node) * landmarks_];
  const double* fromGoal = &table.from[size_t(goal) * landmarks_];
  const double* toNode = &table.to[size_t(node) * landmarks_];
  const double* toGoal = &table.to[size_t(goal) * landmarks_];
  double bound = 0;
  for (size_t l = 0; l < landmarks_; ++l) {
    // Reachability first: a goal the landmark reaches but the node's landmark does not, or the
    // other way round, cannot be reached from the node.
    if (fromGoal[l] == kInfinity && fromNode[l] != kInfinity) return kInfinity;
    if (toNode[l] == kInfinity && toGoal[l] != kInfinity) return kInfinity;
    if (fromGoal[l] != kInfinity && fromNode[l] != kInfinity) bound = std::max(bound, fromGoal[l] - fromNode[l]);
    if (toNode[l] != kInfinity && toGoal[l] != kInfinity) bound = std::max(bound, toNode[l] - toGoal[l]);
  }
  // A hair below the sums' rounding, so the bound never passes the true cost.
  return bound * (1 - 1e-9);
}
