#pragma once
// Lower bounds on the cost of a route, which steer the route planner's A* search: the least
// costs between every node and a few landmark nodes far apart at the edges of the network, both
// ways, for cars by time, cars by distance and walkers. By the triangle inequality the cost from
// a node to a goal is at least d(L, goal) − d(L, node) and d(node, L) − d(goal, L) for every
// landmark L. The planner's own rules (forbidden turns, no turning back, avoided expressways,
// penalties of at least 1) only make routes dearer, so the bounds hold for its routes too; they
// are consistent, so the search stays optimal while looking at far fewer links than a bound by
// the straight line does.
//
// Read-only after construction; any thread.
#include <array>
#include <cstddef>
#include <vector>

class RoadNetwork;

enum class RouteMetric : int { CarTime = 0, CarDistance = 1, Walk = 2 };

class RouteLandmarks {
 public:
  static constexpr size_t kLandmarks = 8;

  RouteLandmarks() = default;
  explicit RouteLandmarks(const RoadNetwork& network);

  // At most the least cost from `node` to `goal` by the metric (seconds, or metres for
  // CarDistance); infinity when no route joins them; 0 without landmarks.
  double lowerBound(RouteMetric metric, int node, int goal) const;

 private:
  struct Table {
    // By node, its landmarks side by side (one node's bounds read together).
    std::vector<double> from;  // [node * landmarks + landmark]: landmark → node
    std::vector<double> to;    // node → landmark
  };
  std::array<Table, 3> tables_;
  size_t nodes_ = 0;
  size_t landmarks_ = 0;
};
