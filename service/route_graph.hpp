#pragma once
// The road network packed for the route searches: each junction's ways out (a link along its
// drawing when it starts there, against it when it ends there) one after another in one array,
// with what a search asks of them (the link, the junction reached, length, class, one-way), so a
// search steps from a junction without reaching into the links' names and shapes. A junction's
// ways come in the order of RoadNetwork::linksAt, each link along before against.
//
// Read-only after construction; any thread.
#include <cstdint>
#include <span>
#include <vector>

class RoadNetwork;

class RouteGraph {
 public:
  struct Arc {
    double metres = 0;
    int32_t link = 0;
    int32_t head = 0;  // the junction it arrives at
    uint8_t speedClass = 4;
    bool forward = true;  // along the link's from → to
    bool oneway = false;
    int32_t state() const { return link * 2 + (forward ? 0 : 1); }
  };

  RouteGraph() = default;
  explicit RouteGraph(const RoadNetwork& network);

  std::span<const Arc> arcsFrom(int node) const {
    return {arcs_.data() + first_[size_t(node)], arcs_.data() + first_[size_t(node) + 1]};
  }

 private:
  std::vector<uint32_t> first_;  // by node, and one past the last: where its ways begin
  std::vector<Arc> arcs_;
};
