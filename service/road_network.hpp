#pragma once
// The sample city's routing network as the route service reads it from "roadnet.json": road
// links between numbered nodes (speed class, one-way flag, shape in server units), forbidden
// turns, transit lines with their stops, and the named places that requests may name; beside it,
// the lines' fare table "transit_fares.json" (without it every ride is free).
//
// Read-only after loading; any thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "service/route_graph.hpp"
#include "service/route_landmarks.hpp"
#include "service/transit_fares.hpp"

struct ServerPoint {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const ServerPoint&, const ServerPoint&) = default;
};

// Metres on the ground between two server positions (Mercator units scaled by the latitude).
double groundMetres(ServerPoint a, ServerPoint b);

struct RoadLink {
  std::string name;
  int speedClass = 4;  // 0 expressway, 1 ring, 2 arterial, 3 secondary, 4 local, 5 pedestrian
  bool oneway = false;
  int from = 0;
  int to = 0;
  std::vector<ServerPoint> points;  // from → to
  double metres = 0;
};

struct TransitStop {
  std::string name;
  ServerPoint point;
  size_t shapeIndex = 0;   // the nearest point of the line's shape
  double alongMetres = 0;  // distance along the shape from its start
};

struct TransitLine {
  std::string name;
  int type = 1;  // 1 bus, 2 metro
  std::vector<ServerPoint> points;
  std::vector<TransitStop> stops;
};

class RoadNetwork {
 public:
  static constexpr const char* kTransitFaresFile = "transit_fares.json";

  // Nothing, with the reason, when the file does not read or does not hold a consistent network,
  // or when a fare table beside it does not read.
  static std::unique_ptr<RoadNetwork> load(const std::string& path, std::string& error);

  const std::vector<RoadLink>& links() const { return links_; }
  const std::vector<TransitLine>& lines() const { return lines_; }
  ServerPoint node(int id) const { return nodes_[size_t(id)]; }
  size_t nodeCount() const { return nodes_.size(); }
  // The links that touch a node.
  const std::vector<int>& linksAt(int node) const { return adjacency_[size_t(node)]; }
  // Whether some forbidden turn starts on the link.
  bool restrictsTurnsFrom(int link) const { return restrictsFrom_[size_t(link)] != 0; }
  bool isRestricted(int fromLink, int toLink) const {
    return restrictsFrom_[size_t(fromLink)] && restrictions_.count({fromLink, toLink}) > 0;
  }

  // The nearest node that a car (or a walker) can use.
  std::optional<int> nearestNode(ServerPoint point, bool forCars) const;
  // A named place, a transit stop, or a road, by its exact name first and then by a name that
  // contains the text.
  std::optional<ServerPoint> findPlace(std::string_view name) const;
  // The named places, in the file's order.
  const std::vector<std::pair<std::string, ServerPoint>>& places() const { return places_; }
  const TransitFares& fares() const { return fares_; }
  // Lower bounds of route costs for the route planner, made when the network loads.
  const RouteLandmarks& landmarks() const { return landmarks_; }
  // The junctions' ways out, packed for the route planner, made when the network loads.
  const RouteGraph& graph() const { return graph_; }

 private:
  std::vector<ServerPoint> nodes_;
  std::vector<RoadLink> links_;
  std::vector<std::vector<int>> adjacency_;
  std::set<std::pair<int, int>> restrictions_;
  std::vector<char> restrictsFrom_;  // by link: whether some forbidden turn starts on it
  std::vector<TransitLine> lines_;
  std::vector<std::pair<std::string, ServerPoint>> places_;
  TransitFares fares_;
  RouteLandmarks landmarks_;
  RouteGraph graph_;
  // The nodes' least and greatest y, which bound the ground scale in nearestNode.
  int32_t minimumY_ = 0;
  int32_t maximumY_ = 0;
};
