#pragma once
// Shortest-time routes over the road network: an A* search over directed links, so that one-way
// streets, forbidden turns and the ban on turning back at a junction hold for cars, steered by
// the network's landmark bounds (route_landmarks.hpp), which keep it optimal. Walkers use every
// street but expressways, in both directions, and turn freely.
//
// Stateless functions; any thread.
#include <optional>
#include <vector>

#include "service/road_network.hpp"

enum class TravelMode { Car, Walk };

struct RoutePreferences {
  bool shortestDistance = false;  // car condition 2: least metres instead of least time
  bool avoidExpressways = false;
};

struct PlannedStep {
  int link = 0;
  bool forward = true;  // along the link's from → to
};

struct PlannedRoute {
  std::vector<PlannedStep> steps;
  double metres = 0;
  double seconds = 0;
  // The shape in travel order, junction points once.
  std::vector<ServerPoint> points(const RoadNetwork& network) const;
};

double travelSpeed(TravelMode mode, int speedClass);  // metres per second

// The best route between two nodes; nothing when they are not connected for this mode.
// `linkPenalty`, when given, multiplies each link's cost (used to find alternatives).
std::optional<PlannedRoute> planRoute(const RoadNetwork& network, int fromNode, int toNode, TravelMode mode,
                                      const RoutePreferences& preferences,
                                      const std::vector<double>* linkPenalty = nullptr);

// Up to `count` routes: the best, then routes found with the links already used made dearer,
// kept when they share at most 80 % of their length with every route before them. Their searches
// are steered by each node's least cost to the goal with the turn rules and penalties left aside,
// from one search backwards from the goal that they share: a bound closer than the landmarks', so
// the penalised searches look at far fewer links.
std::vector<PlannedRoute> planAlternatives(const RoadNetwork& network, int fromNode, int toNode,
                                           const RoutePreferences& preferences, size_t count);
