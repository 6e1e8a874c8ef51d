/*
 * Turns a route request into a deflated JSON answer. answerRouteSearch parses both ends first,
 * then hands them to the car, navigation, walk or bus path. Each path asks a planner for routes
 * and builds reply values from them, and routeAnswer packs the result. Malformed ends give a bad
 * request, while an unknown place gives a normal answer whose info holds an error code. The walk
 * and bus paths share walkBetween, where a route without steps means there is no walk. Nothing is
 * kept between requests; the network is only read.
 */
#include "service/route_handler.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/base/zlib_stream.hpp"
#include "platform/foundation/json.hpp"
#include "service/navigation_reply.hpp"
#include "service/route_planner.hpp"
#include "service/route_reply.hpp"
#include "service/transit_planner.hpp"

namespace {

constexpr int kTypeBus = 15;
constexpr int kTypeCar = 44;
constexpr int kTypeWalk = 75;
// Sent in the info block's "error" when a named place is unknown, and also when navigation finds
// no route to guide along.
constexpr int kErrorNoSuchPlace = 2;
constexpr size_t kCarAlternatives = 3;
constexpr size_t kTransitPlans = 3;
constexpr double kWalkOfferedBeforeBusMetres = 2000;  // a short trip offers the walk first

// Empty fields are kept, because parseEnd picks fields by position: "2$$$$$$Park" gives "2", "",
// "", "Park", so the name is part 3. Even an empty text gives one part.
std::vector<std::string> splitDollars(std::string_view text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find("$$", start);
    parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 2;
  }
  return parts;
}

// Malformed: nothing and a reason; unknown place: an end without a name match (found = false).
struct ParsedEnd {
  RouteEnd end;
  // To be tested before the end's point is used: when false, the point is only the 0,0 default.
  bool found = true;
};

// The reason is written only when nothing is returned. Both forms need at least four parts;
// further ones, such as a city after the name, are ignored.
std::optional<ParsedEnd> parseEnd(const RoadNetwork& network, const std::string* text, std::string& why) {
  if (!text) {
    why = "a route needs both ends";
    return std::nullopt;
  }
  const std::vector<std::string> parts = splitDollars(*text);
  if (parts.size() >= 4 && parts[0] == "1") {
    const size_t comma = parts[2].find(',');
    const auto x = comma == std::string::npos ? std::nullopt : parseDecimal(parts[2].substr(0, comma), INT32_MIN, INT32_MAX);
    // Both lines test for the missing comma: npos + 1 wraps to 0, so without the test the whole
    // text would be read as y. The limits given match int32_t, which the casts below need.
    const auto y = comma == std::string::npos ? std::nullopt : parseDecimal(parts[2].substr(comma + 1), INT32_MIN, INT32_MAX);
    if (!x || !y) {
      why = "an end's position is not two whole numbers";
      return std::nullopt;
    }
    return ParsedEnd{{parts[3], {int32_t(*x), int32_t(*y)}}, true};
  }
  if (parts.size() >= 4 && parts[0] == "2") {
    const auto point = network.findPlace(parts[3]);
    return ParsedEnd{{parts[3], point.value_or(ServerPoint{})}, point.has_value()};
  }
  why = "an end is neither a position nor a name";
  return std::nullopt;
}

// Zlib's fastest level: a long car answer's three shapes take a third of the default level's time
// to pack, for a few more bytes.
constexpr int kAnswerDeflateLevel = 1;

// Every reply built here leaves through this function, the error replies with an info block
// included, so all of them are deflated alike. A failure in either step becomes a data error.
ServiceAnswer routeAnswer(const platform::Value& answer) {
  auto text = platform::writeJSON(answer);
  if (!text.ok()) return ServiceAnswer::dataError("the answer has no JSON form");
  auto deflated = deflateAll(std::span(reinterpret_cast<const uint8_t*>(text.value().data()), text.value().size()),
                             ZlibFormat::Zlib, kAnswerDeflateLevel);
  if (!deflated) return ServiceAnswer::dataError("the answer did not deflate");
  return ServiceAnswer::ok("application/octet-stream", std::move(*deflated));
}

// A missing key and any value other than "1" both count as off.
bool flagSet(const ServiceRequest& request, std::string_view key) {
  const std::string* value = request.value(key);
  return value && *value == "1";
}

// Answers with up to kCarAlternatives routes. When an end has no node for cars or no route is
// planned, the reply is still a normal one, with an empty "mt" list and no "taxi".
ServiceAnswer carAnswer(const RoadNetwork& network, const ServiceRequest& request, const RouteEnd& start,
                        const RouteEnd& dest, const RouteTrafficSource& traffic, std::string_view pictureBase) {
  platform::Value info = routeInfo(kTypeCar, start, dest);
  const std::string* cond = request.value("cond");
  RoutePreferences preferences;
  preferences.shortestDistance = cond && *cond == "2";
  preferences.avoidExpressways = flagSet(request, "nohighway");
  // Says back the preference in effect, not the request's text: any "cond" other than "2" is
  // answered as 0.
  info.set("cond", preferences.shortestDistance ? 2 : 0);
  platform::Value routes = platform::Value::array();
  const auto from = network.nearestNode(start.point, true);
  const auto to = network.nearestNode(dest.point, true);
  if (from && to) {
    const auto planned = planAlternatives(network, *from, *to, preferences, kCarAlternatives);
    for (const PlannedRoute& route : planned) routes.push(carRouteEntry(network, route, &traffic, pictureBase));
    // The taxi block is worked out from the first route alone, so the order of the planned routes
    // matters.
    if (!planned.empty()) info.set("taxi", taxiBlock(planned.front().metres));
  }
  return routeAnswer(platform::Value::dictionary(
      {{"info", info}, {"detail", platform::Value::dictionary({{"mt", routes}})}}));
}

// Both places nearest one junction (a short trip): the walk takes one street from it, the one
// that leaves the least way off the roads, so that even the shortest trip has a street to follow.
PlannedRoute walkAroundJunction(const RoadNetwork& network, int junction, ServerPoint a, ServerPoint b) {
  const ServerPoint at = network.node(junction);
  std::optional<std::pair<int, int>> best;  // the route's two nodes
  double bestMetres = std::numeric_limits<double>::infinity();
  for (const int index : network.linksAt(junction)) {
    const RoadLink& link = network.links()[size_t(index)];
    if (travelSpeed(TravelMode::Walk, link.speedClass) <= 0) continue;
    const int other = link.from == junction ? link.to : link.from;
    const ServerPoint there = network.node(other);
    // Out along the street towards the goal, or in along it from the start's side.
    const double out = groundMetres(a, at) + link.metres + groundMetres(there, b);
    // With the junction at 0 m, the street's other node at 100 m, a at 20 m and b at 70 m on one
    // straight street, out is 20 + 100 + 30 = 150 and in is 80 + 100 + 70 = 250, so the walk goes
    // from the junction to the other node.
    const double in = groundMetres(a, there) + link.metres + groundMetres(at, b);
    // Strictly less, so of two equally good streets the one earlier in linksAt order stays.
    if (std::min(out, in) < bestMetres) {
      bestMetres = std::min(out, in);
      best = out <= in ? std::pair{junction, other} : std::pair{other, junction};
    }
  }
  if (!best) return {};
  // The planner gets only the two nodes, not the chosen link; the metres compared above serve the
  // choice and are not part of the route.
  return planRoute(network, best->first, best->second, TravelMode::Walk, {}).value_or(PlannedRoute{});
}

// The result is empty when an end has no walkable node nearby, when both points are equal, or when
// the planner finds no way. Callers recognise this by the empty steps.
PlannedRoute walkBetween(const RoadNetwork& network, ServerPoint a, ServerPoint b) {
  const auto from = network.nearestNode(a, false);
  const auto to = network.nearestNode(b, false);
  if (!from || !to) return {};
  if (*from == *to) return a == b ? PlannedRoute{} : walkAroundJunction(network, *from, a, b);
  return planRoute(network, *from, *to, TravelMode::Walk, {}).value_or(PlannedRoute{});
}

ServiceAnswer walkAnswerFor(const RoadNetwork& network, const RouteEnd& start, const RouteEnd& dest) {
  const PlannedRoute route = walkBetween(network, start.point, dest.point);
  return routeAnswer(walkAnswer(network, route, start, dest));
}

// A leg may run against the order of the line's stops (alight below board). Shape, stations and
// end names must then all be turned round together, so that they describe the direction ridden.
platform::Value lineObject(const TransitLeg& leg) {
  const TransitLine& line = *leg.line;
  const bool forward = leg.alight > leg.board;
  std::vector<ServerPoint> shape;
  const size_t a = line.stops[leg.board].shapeIndex, b = line.stops[leg.alight].shapeIndex;
  if (forward) {
    for (size_t i = a; i <= b; ++i) shape.push_back(line.points[i]);
  } else {
    // Counts down an unsigned index with both ends included, even when b is 0: for a = 2 and b = 0
    // it takes points 2, 1, 0. A plain i >= b test would never fail at 0.
    for (size_t i = a + 1; i-- > b;) shape.push_back(line.points[i]);
  }
  platform::Value stations = platform::Value::array();
  // The test stands after the push, so the alighting stop is included and the index never steps
  // below 0 when riding backwards.
  for (size_t i = leg.board;; i = forward ? i + 1 : i - 1) {
    const TransitStop& stop = line.stops[i];
    stations.push(platform::Value::dictionary({{"name", stop.name},
                                               {"uid", line.name + "-" + std::to_string(i)},
                                               {"pointx", stop.point.x},
                                               {"pointy", stop.point.y}}));
    if (i == leg.alight) break;
  }
  // These are the ends of the whole line in the direction ridden, not the stops where the rider
  // boards and alights.
  const TransitStop& first = forward ? line.stops.front() : line.stops.back();
  const TransitStop& last = forward ? line.stops.back() : line.stops.front();
  const double metres = std::abs(line.stops[leg.alight].alongMetres - line.stops[leg.board].alongMetres);
  return platform::Value::dictionary(
      {{"type", line.type == 2 ? 2 : 1},
       {"name", line.name},
       {"from", first.name},
       {"to", last.name},
       {"distance", int64_t(std::lround(metres))},
       {"time", int64_t(std::lround(rideSeconds(line, leg.board, leg.alight) / 60.0))},
       {"station_num", int64_t(leg.alight > leg.board ? leg.alight - leg.board : leg.board - leg.alight)},
       {"segment", encodeBusPoints(shape)},
       {"stations", stations}});
}

// A metro station's exits stand at its four corners (as the place details tell them); a rider
// uses the one on the side of where the walk comes from or goes to.
std::string exitToward(ServerPoint station, ServerPoint other) {
  // Equal x counts as west and equal y as north, so a point at the station itself gets "A出口".
  const bool east = other.x > station.x;
  const bool north = other.y >= station.y;
  if (north) return east ? "B出口" : "A出口";
  return east ? "C出口" : "D出口";
}

// A change between two stops this close is made inside one station.
constexpr double kStationChangeMetres = 50;
// The way from a stop through the station to the other line's platform.
constexpr double kStationWalkMetres = 60;

// Starts from an ordinary transfer walk and replaces its distance and time, since the street route
// between two close stops can be empty or shorter than the way through the station.
platform::Value stationWalk(const RoadNetwork& network, ServerPoint from, ServerPoint to) {
  platform::Value walk = transferWalk(network, walkBetween(network, from, to), from, to);
  const double metres = std::max(kStationWalkMetres, double(walk["distance"].asInt()));
  walk.set("distance", int64_t(std::lround(metres)));
  // Walks at 1.2 metres a second, in whole minutes: 60 m take 50 s, or 0.83 minutes, which rounds
  // to 1; 150 m take 125 s, which rounds to 2.
  walk.set("time", int64_t(std::max(1L, std::lround(metres / 1.2 / 60.0))));
  if (from == to) {
    // Both stops at one point: the way stays inside the station, so the line gains no stretch.
    walk.set("segment", encodeBusPoints({from}));
    walk.set("route", platform::Value::dictionary({{"coors", encodeCarPoints({from})}, {"segmentList", platform::Value::array()}}));
  }
  return walk;
}

// Each leg pushes the transfer that leads to it, and one more follows the loop, so "trans" has one
// entry more than "intervals": two legs give walk, ride, change, ride, walk. `here` is where the
// rider stands before each transfer.
platform::Value planObject(const RoadNetwork& network, const TransitPlan& plan, const RouteEnd& start,
                           const RouteEnd& dest, bool recommended, const TransitFares& fares) {
  platform::Value intervals = platform::Value::array();
  platform::Value trans = platform::Value::array();
  ServerPoint here = start.point;
  platform::Value transfer = platform::Value::dictionary({{"internal", 0}});
  double price = 0;
  for (size_t i = 0; i < plan.legs.size(); ++i) {
    const TransitLeg& leg = plan.legs[i];
    const TransitStop& board = leg.line->stops[leg.board];
    // The first transfer is never inside a station, even when the start lies within 50 m of the
    // stop, because the rider comes from the street.
    const bool inStation = i > 0 && groundMetres(here, board.point) <= kStationChangeMetres;
    transfer.set("internal", inStation ? 1 : 0);
    transfer.set("walk", inStation ? stationWalk(network, here, board.point)
                                   : transferWalk(network, walkBetween(network, here, board.point), here, board.point));
    platform::Value geton = platform::Value::dictionary({{"name", board.name}});
    if (leg.line->type == 2 && !inStation) {
      geton.set("exit", platform::Value::dictionary({{"name", exitToward(board.point, here)}}));
    }
    transfer.set("geton", geton);
    trans.push(transfer);
    platform::Value line = lineObject(leg);
    // Each leg is priced by its own distance along the line, and the plan's price is the plain
    // sum. The difference is negative when riding against the stop order, hence std::abs.
    const double fare = fares.fareOf(*leg.line, std::abs(leg.line->stops[leg.alight].alongMetres - board.alongMetres));
    line.set("price", fare);
    price += fare;
    intervals.push(platform::Value::array({line}));
    const TransitStop& alight = leg.line->stops[leg.alight];
    const ServerPoint next = i + 1 < plan.legs.size() ? plan.legs[i + 1].line->stops[plan.legs[i + 1].board].point : dest.point;
    platform::Value getoff = platform::Value::dictionary({{"name", alight.name}});
    // Measures the same two points against the same limit as inStation does in the next round, so
    // a change leaves out both the exit here and the one at the next boarding, or neither.
    const bool nextInStation = i + 1 < plan.legs.size() && groundMetres(alight.point, next) <= kStationChangeMetres;
    if (leg.line->type == 2 && !nextInStation) {
      getoff.set("exit", platform::Value::dictionary({{"name", exitToward(alight.point, next)}}));
    }
    here = alight.point;
    // A fresh object carries this leg's getoff into the next transfer without the old geton and
    // walk. Its internal 0 stands for the last walk, which the loop no longer touches.
    transfer = platform::Value::dictionary({{"internal", 0}, {"getoff", getoff}});
  }
  transfer.set("walk", transferWalk(network, walkBetween(network, here, dest.point), here, dest.point));
  trans.push(transfer);
  return platform::Value::dictionary(
      {{"recommend", recommended ? 1 : 0}, {"price", price}, {"intervals", intervals}, {"trans", trans}});
}

// The metres a plan walks, as its answer says them: to the first stop, between lines, from the last.
int64_t plannedWalkingMetres(const platform::Value& plan) {
  int64_t metres = 0;
  const platform::Value& trans = plan["trans"];
  for (size_t i = 0; i < trans.size(); ++i) metres += trans[i]["walk"]["distance"].asInt();
  return metres;
}

ServiceAnswer busAnswer(const RoadNetwork& network, const ServiceRequest& request, const RouteEnd& start,
                        const RouteEnd& dest) {
  const std::string* nosub = request.value("nosub");
  const auto plans = planTransit(network, start.point, dest.point, nosub && *nosub == "1", kTransitPlans);
  // A plan that walks farther than walking the whole way is no plan (near the goal the nearest
  // stops may lie far off).
  const PlannedRoute walk = walkBetween(network, start.point, dest.point);
  const bool walkable = !walk.steps.empty();
  platform::Value info = routeInfo(kTypeBus, start, dest);
  const std::string* cond = request.value("cond");
  // Unlike the car answer, any number from 0 to 9 is said back; a missing or unreadable one
  // becomes 0.
  info.set("cond", cond ? parseDecimal(*cond, 0, 9).value_or(0) : 0);
  bool rail = false;
  platform::Value detail = platform::Value::array();
  for (const TransitPlan& plan : plans) {
    // The recommended plan is the first one kept, not the first one planned: the mark goes to
    // whichever is built while detail is still empty.
    platform::Value object = planObject(network, plan, start, dest, detail.size() == 0, network.fares());
    // The walk is rounded because the plan's distances are whole metres. A walk of 849.6 m counts
    // as 850, so a plan that walks 850 m stays and one that walks 851 m is dropped.
    if (walkable && double(plannedWalkingMetres(object)) > std::round(walk.metres)) continue;
    // Stands after the check above, so "hassub" tells of metro legs only in plans the answer
    // really holds.
    for (const TransitLeg& leg : plan.legs) rail = rail || leg.line->type == 2;
    detail.push(std::move(object));
  }
  info.set("count", int64_t(detail.size()));
  info.set("hassub", rail ? 1 : 0);
  platform::Value answer = platform::Value::dictionary({{"info", info}, {"detail", detail}});
  // A short trip, or one no plan beats on foot, offers the walk first.
  if (walkable && (groundMetres(start.point, dest.point) <= kWalkOfferedBeforeBusMetres || detail.size() == 0)) {
    answer.set("bus_detail", platform::Value::dictionary({{"walk", walkAnswer(network, walk, start, dest)}}));
  }
  return routeAnswer(answer);
}

}  // namespace

// Keep these names in step with answerRouteSearch, which treats whatever is neither "carnav" nor
// "walk" as a bus search.
bool isRouteSearchService(std::string_view qt) { return qt == "carnav" || qt == "walk" || qt == "bus"; }

static ServiceAnswer navigationFor(const RoadNetwork& network, const ServiceRequest& request, const RouteEnd& start,
                            const RouteEnd& dest, const RouteTrafficSource& traffic, std::string_view pictureBase) {
  RoutePreferences preferences;
  const std::string* cond = request.value("cond");
  preferences.shortestDistance = cond && *cond == "2";
  preferences.avoidExpressways = flagSet(request, "nohighway");
  const auto from = network.nearestNode(start.point, true);
  const auto to = network.nearestNode(dest.point, true);
  std::optional<PlannedRoute> route;
  if (from && to) route = planRoute(network, *from, *to, TravelMode::Car, preferences);
  // Guidance needs steps to follow, so a route without them is answered like no route at all: an
  // info block with the error, where carAnswer would send an empty list.
  if (!route || route->steps.empty()) {
    platform::Value info = routeInfo(kTypeCar, start, dest);
    info.set("error", kErrorNoSuchPlace);
    return routeAnswer(platform::Value::dictionary({{"info", info}}));
  }
  return routeAnswer(navigationAnswer(network, *route, start, dest, traffic, pictureBase));
}

ServiceAnswer answerRouteSearch(const RoadNetwork& network, const ServiceRequest& request, std::string_view qt,
                                const RouteTrafficSource& traffic, std::string_view pictureBase) {
  std::string why;
  // The start is checked first, so when both ends are malformed the reason given is the start's.
  const auto start = parseEnd(network, request.value("start"), why);
  if (!start) return ServiceAnswer::badRequest(why);
  const auto dest = parseEnd(network, request.value("dest"), why);
  if (!dest) return ServiceAnswer::badRequest(why);
  const int type = qt == "carnav" ? kTypeCar : qt == "walk" ? kTypeWalk : kTypeBus;
  if (!start->found || !dest->found) {
    // Well formed, but the city knows no such place: the app's "no route" answer.
    platform::Value info = routeInfo(type, start->end, dest->end);
    info.set("error", kErrorNoSuchPlace);
    return routeAnswer(platform::Value::dictionary({{"info", info}}));
  }
  // Must come before the next test, which takes every remaining car request. Only the presence of
  // "mt" counts, not its value.
  if (type == kTypeCar && !request.value("mt")) {
    return navigationFor(network, request, start->end, dest->end, traffic, pictureBase);
  }
  if (type == kTypeCar) return carAnswer(network, request, start->end, dest->end, traffic, pictureBase);
  if (type == kTypeWalk) return walkAnswerFor(network, start->end, dest->end);
  return busAnswer(network, request, start->end, dest->end);
}
