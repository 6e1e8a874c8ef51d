/*
 * Builds the car, walking, transfer and taxi parts of route replies as value trees. A planned
 * route is read twice: once as its shape, a list of points, and once as runs, stretches of links
 * with the same road name that hold indices into that shape. Turns, compass directions and step
 * starts are all looked up through those indices, so shape and runs must come from the same route.
 * Turn wording also serves as a key, since the car reply converts it to an action number.
 */
#include "service/route_reply.hpp"

#include "service/navigation_reply.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Degrees counter-clockwise from east.
double headingOf(ServerPoint a, ServerPoint b) {
  // Widening to double before subtracting keeps large coordinates from overflowing. Two equal
  // points give 0, which reads as east.
  return std::atan2(double(b.y) - a.y, double(b.x) - a.x) * 180.0 / kPi;
}

// 0 east, 1 north-east, 2 north … 7 south-east.
int compassIndex(ServerPoint a, ServerPoint b) {
  double heading = headingOf(a, b);
  if (heading < 0) heading += 360;
  // Rounds to the nearest of eight 45° sectors; the remainder folds the last half sector back to
  // east. A heading of 350 gives 7.8, rounds to 8 and becomes 0; −90 was first shifted to 270 and
  // gives 6, south.
  return int(std::lround(heading / 45.0)) % 8;
}

const char* compassName(int index) {
  static constexpr const char* kNames[] = {"东", "东北", "北", "西北", "西", "西南", "南", "东南"};
  // The order of the names must follow compassIndex; the mask keeps the index inside the table.
  return kNames[index & 7];
}

std::string lengthText(double metres) {
  char text[32];
  if (metres < 1000) {
    // Cuts the fraction off, whereas the roadLength fields round: 999.7 m reads 999米 here but 1000
    // there.
    std::snprintf(text, sizeof text, "%d米", int(metres));
  } else {
    std::snprintf(text, sizeof text, "%.1f公里", metres / 1000.0);
  }
  return text;
}

// Rounds up and gives at least one minute: 61 s is 2, 0 s is 1.
int minutesOf(double seconds) { return std::max(1, int(std::ceil(seconds / 60.0))); }

platform::Value endObject(const RouteEnd& end) {
  return platform::Value::dictionary({{"query", end.name}, {"pointx", end.point.x}, {"pointy", end.point.y}});
}

std::string roadNameOr(const std::string& name) { return name.empty() ? "无名路" : name; }

}  // namespace

// Merges neighbouring links of one name into a run. Point indices are counted here without
// building the shape, so they fit PlannedRoute::points only if successive links meet in a common
// point and no link repeats a point in a row, because points() drops such repeats.
std::vector<RoadRun> runsOf(const RoadNetwork& network, const PlannedRoute& route, TravelMode mode) {
  std::vector<RoadRun> runs;
  size_t pointIndex = 0;
  for (const PlannedStep& step : route.steps) {
    const RoadLink& link = network.links()[size_t(step.link)];
    // The joint with the previous link is already counted. Links of 3 and 4 points under one name
    // make a run from 0 to 5, over 6 points. A link needs at least one point, as the size is
    // unsigned.
    const size_t added = link.points.size() - 1;
    // Only the run before is compared: a road that comes back after another one starts a new run,
    // and adjacent nameless links form one run.
    if (runs.empty() || runs.back().name != link.name) {
      runs.push_back({link.name, pointIndex, pointIndex, 0, 0, link.speedClass});
    }
    RoadRun& run = runs.back();
    run.lastPoint = pointIndex + added;
    run.metres += link.metres;
    // The floor avoids dividing by zero for a class whose travel speed is 0.
    run.seconds += link.metres / std::max(0.1, travelSpeed(mode, link.speedClass));
    // Lower class numbers are the faster roads in travelSpeed, so a run takes the class of its
    // fastest link.
    run.speedClass = std::min(run.speedClass, link.speedClass);
    pointIndex += added;
  }
  return runs;
}

// The keys are the words turnText returns; a wording changed there but not here would silently
// fall through to 1.
int junctionActionOf(std::string_view turn) {
  if (turn == "左转") return 2;
  if (turn == "右转") return 3;
  if (turn == "左转调头") return 4;
  if (turn == "偏左转") return 10;
  if (turn == "偏右转") return 20;
  if (turn == "左后转") return 30;
  if (turn == "右后转") return 40;
  return 1;  // straight on, or no turn
}

std::string turnText(ServerPoint a, ServerPoint b, ServerPoint c) {
  // The difference of two headings can pass half a circle, so it is wrapped into −180 to 180. From
  // heading 170 to −160 it is −330, which wraps to 30: a slight left, not a near full circle.
  double turn = headingOf(b, c) - headingOf(a, b);  // positive: to the left
  while (turn > 180) turn -= 360;
  while (turn < -180) turn += 360;
  const double angle = std::fabs(turn);
  const bool left = turn > 0;
  if (angle < 20) return "直行";
  if (angle < 60) return left ? "偏左转" : "偏右转";
  if (angle < 150) return left ? "左转" : "右转";
  if (angle < 170) return left ? "左后转" : "右后转";
  // From 170° up the side no longer matters: both directions get the same U-turn wording.
  return "左转调头";
}

std::string encodeBusPoints(const std::vector<ServerPoint>& points) {
  std::string text;
  for (const ServerPoint& p : points) {
    if (!text.empty()) text += ';';
    text += std::to_string(p.x) + "," + std::to_string(p.y);
  }
  return text;
}

// The first point is absolute, and each later one is its offset from the point before, times 100:
// (1000, 2000), (1003, 1998) gives "1000,2000,300,-200". Subtracting and scaling in 64 bits keeps
// long offsets from overflowing.
std::string encodeCarPoints(const std::vector<ServerPoint>& points) {
  std::string text;
  for (size_t i = 0; i < points.size(); ++i) {
    if (i == 0) {
      text = std::to_string(points[0].x) + "," + std::to_string(points[0].y);
    } else {
      text += "," + std::to_string((int64_t(points[i].x) - points[i - 1].x) * 100) + "," +
              std::to_string((int64_t(points[i].y) - points[i - 1].y) * 100);
    }
  }
  return text;
}

platform::Value routeInfo(int type, const RouteEnd& start, const RouteEnd& dest) {
  return platform::Value::dictionary(
      {{"type", type}, {"error", 0}, {"cond", 0}, {"start", endObject(start)}, {"dest", endObject(dest)}});
}

platform::Value carRouteEntry(const RoadNetwork& network, const PlannedRoute& route, const RouteTrafficSource* traffic,
                              std::string_view pictureBase) {
  const std::vector<ServerPoint> points = route.points(network);
  const std::vector<RoadRun> runs = runsOf(network, route, TravelMode::Car);
  platform::Value steps = platform::Value::array();
  platform::Value layers = platform::Value::array();
  for (size_t i = 0; i < runs.size(); ++i) {
    const RoadRun& run = runs[i];
    std::string action;
    std::string text = "沿" + roadNameOr(run.name) + "行驶" + lengthText(run.metres);
    // The turn is measured where this run ends, from the points just before and after the
    // junction, so both must exist. The last run has no junction ahead: its action stays empty and
    // its text announces the arrival.
    if (i + 1 < runs.size() && run.lastPoint >= 1 && run.lastPoint + 1 < points.size()) {
      action = turnText(points[run.lastPoint - 1], points[run.lastPoint], points[run.lastPoint + 1]);
      text += "，" + action + "进入" + roadNameOr(runs[i + 1].name);
    } else {
      text += "，到达终点";
    }
    const ServerPoint from = points[run.firstPoint];
    // The direction comes from the run's first segment alone, not from its overall course; the
    // minimum keeps the index inside the shape.
    const ServerPoint to = points[std::min(run.firstPoint + 1, points.size() - 1)];
    steps.push(platform::Value::dictionary({{"textInfo", text},
                                             {"coorStart", int64_t(run.firstPoint)},
                                             {"action", action},
                                             {"direction", compassName(compassIndex(from, to))},
                                             {"roadName", run.name},
                                             // What guidance needs when this route is driven.
                                             {"intersection", i + 1 < runs.size() ? junctionActionOf(action) : 60},
                                             {"grade_id", std::clamp(run.speedClass, 0, 5)},
                                             {"fee", 0},
                                             {"roadLength", int64_t(std::lround(run.metres))},
                                             {"light", platform::Value::array()}}));
    // Guidance along this route: the turn's junction pictures and the roadside items.
    if (platform::Value* step = steps.mutableElement(steps.size() - 1)) {
      // Uses the same action number as the step's intersection, so picture and instruction agree;
      // the last step gets an empty list.
      step->set("br", i + 1 < runs.size() ? junctionPictures(junctionActionOf(action), points[run.lastPoint], pictureBase)
                                          : platform::Value::array());
      step->set("tips", roadsideTips(run, points));
    }
    // Each layer spans exactly one step, as the half-open range from i to i + 1. The grade leaves
    // out 1: class 0 stays 0, class 1 becomes 2.
    layers.push(platform::Value::dictionary({{"name", run.name},
                                              {"exitName", ""},
                                              {"roadLength", int64_t(std::lround(run.metres))},
                                              {"grade", run.speedClass == 0 ? 0 : run.speedClass + 1},
                                              {"segmentStart", int64_t(i)},
                                              {"segmentEnd", int64_t(i + 1)}}));
  }
  RouteTrafficAnswer sections;
  // The source may be a null pointer or empty, and both are tested before the call. It receives
  // the same points that coors encodes.
  if (traffic && *traffic) sections = (*traffic)(points);
  return platform::Value::dictionary({{"traffictime", minutesOf(route.seconds)},
                                      {"coors", encodeCarPoints(points)},
                                      {"segmentList", steps},
                                      {"segmentLayer", layers},
                                      {"traffic", sections.sections},
                                      {"traffic_overview", sections.overview}});
}

platform::Value taxiBlock(double metres) {
  const double kilometres = metres / 1000.0;
  auto fare = [&](double start, double perKilometre) {
    // The starting fare covers the first 3 km, and the rest is charged in proportion. For 8 km the
    // day fare is 10 + 5 × 2.0 = 20 and the night fare 11 + 5 × 2.4 = 23.
    return int64_t(std::lround(start + std::max(0.0, kilometres - 3.0) * perKilometre));
  };
  // The distance and the day fare lead: the route screen's taxi line reads them in this order.
  return platform::Value::dictionary(
      {{"dist", int64_t(std::lround(metres))},
       {"total_price", fare(10, 2.0)},
       {"fees", platform::Value::array(
                    {platform::Value::dictionary({{"name", "白天"}, {"time", "05:00-23:00"}, {"unit_fee", "2.0"},
                                                  {"start_fee", "10"}, {"fee", fare(10, 2.0)}}),
                     platform::Value::dictionary({{"name", "夜晚"}, {"time", "23:00-05:00"}, {"unit_fee", "2.4"},
                                                  {"start_fee", "11"}, {"fee", fare(11, 2.4)}})})},
       {"remark", "以实际计价为准"}});
}

namespace {

// The points must be this route's own shape, since the run indices are used on them directly.
platform::Value walkSteps(const RoadNetwork& network, const PlannedRoute& route, const std::vector<ServerPoint>& points) {
  const std::vector<RoadRun> runs = runsOf(network, route, TravelMode::Walk);
  platform::Value steps = platform::Value::array();
  for (size_t i = 0; i < runs.size(); ++i) {
    const RoadRun& run = runs[i];
    const ServerPoint from = points[run.firstPoint];
    const ServerPoint to = points[std::min(run.firstPoint + 1, points.size() - 1)];
    const int compass = compassIndex(from, to);
    std::string action;
    if (i == 0) {
      // No turn leads into the first step, so it names a compass direction. Even indices are the
      // four main directions and odd ones the diagonals, which take a different phrase: 2 gives
      // 向北步行, 1 gives 朝东北方向步行.
      action = compass % 2 == 0 ? std::string("向") + compassName(compass) + "步行"
                                : std::string("朝") + compassName(compass) + "方向步行";
    } else if (run.firstPoint >= 1 && run.firstPoint + 1 < points.size()) {
      // Walking steps state the turn that leads into them, measured at the run's first point; car
      // steps state the one at their end.
      action = turnText(points[run.firstPoint - 1], points[run.firstPoint], points[run.firstPoint + 1]);
    }
    // The point count includes both ends, so neighbouring steps share their junction: a run from 0
    // to 2 counts 3, and the next starts at 2.
    steps.push(platform::Value::dictionary({{"action", action},
                                             {"coorNum", int64_t(run.lastPoint - run.firstPoint + 1)},
                                             {"coorStart", int64_t(run.firstPoint)},
                                             {"roadLength", int64_t(std::lround(run.metres))},
                                             {"roadName", run.name},
                                             {"textInfo", action + "，沿" + roadNameOr(run.name) + "步行" +
                                                              lengthText(run.metres)},
                                             {"walk_tips", platform::Value::array()},
                                             {"dir", compassName(compass)}}));
  }
  return steps;
}

// The direction looks from the place towards the route, also at the destination, where that is
// opposite to the way walked.
platform::Value endInfo(ServerPoint place, ServerPoint onRoad) {
  return platform::Value::dictionary({{"dir", compassName(compassIndex(place, onRoad))},
                                      {"distance", int64_t(std::lround(groundMetres(place, onRoad)))}});
}

}  // namespace

platform::Value walkAnswer(const RoadNetwork& network, const PlannedRoute& route, const RouteEnd& start,
                           const RouteEnd& dest) {
  std::vector<ServerPoint> points = route.points(network);
  platform::Value info = routeInfo(75, start, dest);
  platform::Value detail = platform::Value::dictionary(
      {{"distance", int64_t(std::lround(route.metres))}, {"time", minutesOf(route.seconds)}});
  platform::Value routes = platform::Value::array();
  // A route between equal nodes has no steps and so no points; front() and back() need this check.
  // The reply then keeps an empty route list, with distance 0 and time 1.
  if (points.size() >= 2) {
    routes.push(platform::Value::dictionary({{"startInfo", endInfo(start.point, points.front())},
                                              {"endInfo", endInfo(dest.point, points.back())},
                                              {"segmentList", walkSteps(network, route, points)},
                                              {"coors", encodeCarPoints(points)}}));
  }
  detail.set("route", routes);
  return platform::Value::dictionary({{"info", info}, {"detail", detail}});
}

platform::Value transferWalk(const RoadNetwork& network, const PlannedRoute& route, ServerPoint from, ServerPoint to) {
  std::vector<ServerPoint> points = route.points(network);
  // Without a planned shape the leg becomes a straight line between the two places, with its
  // length measured between them instead of taken from the route.
  if (points.empty()) points = {from, to};
  double metres = route.metres;
  if (route.steps.empty()) metres = groundMetres(from, to);
  // The time assumes 1.2 m/s, the walking speed of travelSpeed, and rounds to the nearest minute
  // without the floor of minutesOf: 30 m takes 25 s and gives 0. The direction runs from the first
  // point to the last, whatever the path between.
  return platform::Value::dictionary(
      {{"distance", int64_t(std::lround(metres))},
       {"time", int64_t(std::lround(metres / 1.2 / 60.0))},
       {"direction", compassIndex(points.front(), points.back())},
       {"segment", encodeBusPoints(points)},
       {"tips", platform::Value::array()},
       {"route", platform::Value::dictionary({{"coors", encodeCarPoints(points)},
                                              {"segmentList", route.steps.empty() ? platform::Value::array()
                                                                                  : walkSteps(network, route, points)}})}});
}
