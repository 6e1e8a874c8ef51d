/*
 * Packs the links at each node into one run of arcs, with the runs' starts in a second array; the
 * extra last entry lets arcsFrom end the final node's run like the others.
 */
#include "service/route_graph.hpp"

#include "service/road_network.hpp"

RouteGraph::RouteGraph(const RoadNetwork& network) {
  const auto& links = network.links();
  first_.reserve(network.nodeCount() + 1);
  arcs_.reserve(links.size() * 2);
  for (size_t node = 0; node < network.nodeCount(); ++node) {
    first_.push_back(uint32_t(arcs_.size()));
    for (int index : network.linksAt(int(node))) {
      const RoadLink& link = links[size_t(index)];
      for (bool forward : {true, false}) {
        if ((forward ? link.from : link.to) != int(node)) continue;
        arcs_.push_back({link.metres, index, forward ? link.to : link.from, uint8_t(link.speedClass), forward, link.oneway});
      }
    }
  }
  first_.push_back(uint32_t(arcs_.size()));
}
