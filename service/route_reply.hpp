#pragma once
// The route service's answers in the app's reply form: car routes (a list under "detail"."mt"),
// walk answers and the pieces of bus plans, each with its head "info". Positions in server
// units; lengths metres; times minutes. Stateless; any thread.
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/value.hpp"
#include "service/road_network.hpp"
#include "service/route_planner.hpp"
#include "service/route_traffic.hpp"

struct RouteEnd {
  std::string name;
  ServerPoint point;
};

// The route's roads: runs of links with one name, in travel order.
struct RoadRun {
  std::string name;
  size_t firstPoint = 0;  // index into the route's points
  size_t lastPoint = 0;
  double metres = 0;
  double seconds = 0;
  int speedClass = 4;
};
std::vector<RoadRun> runsOf(const RoadNetwork& network, const PlannedRoute& route, TravelMode mode);

// "x,y;x,y": absolute positions (the bus encoding).
std::string encodeBusPoints(const std::vector<ServerPoint>& points);
// "x,y,dx,dy,…": the first position, then offsets in hundredths of a unit (the car encoding).
std::string encodeCarPoints(const std::vector<ServerPoint>& points);

// The answer head shared by the three kinds.
platform::Value routeInfo(int type, const RouteEnd& start, const RouteEnd& dest);
// One car route: its shape, its steps (one per road, with the turn at its end) and road groups.
// Its traffic stretches and overview come from `traffic` when given.
// Its junction pictures ("br") are named under `pictureBase` when given.
platform::Value carRouteEntry(const RoadNetwork& network, const PlannedRoute& route,
                              const RouteTrafficSource* traffic = nullptr, std::string_view pictureBase = {});
// The taxi fees of a trip of that length, by day and by night.
platform::Value taxiBlock(double metres);
// A whole walk answer (its own head and detail).
platform::Value walkAnswer(const RoadNetwork& network, const PlannedRoute& route, const RouteEnd& start,
                           const RouteEnd& dest);
// The walk object of a bus plan's transfer: distance, time, compass direction, the shape in the
// bus encoding, and its steps.
platform::Value transferWalk(const RoadNetwork& network, const PlannedRoute& route, ServerPoint from, ServerPoint to);

// The guidance engine's junction action of a turn text (1 straight on, 2 left, 3 right, …).
int junctionActionOf(std::string_view turn);
// The turn from one heading into the next, in the app's turn texts ("左转", "偏右转", …).
std::string turnText(ServerPoint a, ServerPoint b, ServerPoint c);
