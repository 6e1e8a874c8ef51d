/*
 * Turns a planned car route into the answer a guidance client reads, and serves the pictures that
 * answer names. navigationAnswer takes the route's points and its runs of road, then builds one
 * segment per run, asking junctionPictures and roadsideTips for what belongs to it. Runs refer to
 * the shape by point index, so the same point list feeds the segments, the route id, the traffic
 * source and the encoded coordinates. The picture functions at the end work apart from this, on a
 * request path and the data folder.
 */
#include "service/navigation_reply.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/foundation/file_io.hpp"

namespace {

constexpr int kTypeCar = 44;
constexpr int kTipToll = 5;
constexpr int kTipCamera = 4;
constexpr int kTipServiceArea = 2;
constexpr int kFixedSpeedCamera = 3;
constexpr double kCameraRoadMetres = 300;
constexpr double kServiceAreaRoadMetres = 2000;

// The clamp keeps the table index valid: class 2 gives 60, and a class of 9 is read as 5 and gives
// 20.
int speedLimitOf(int speedClass) {
  static constexpr int kLimits[] = {100, 80, 60, 50, 40, 20};
  return kLimits[std::clamp(speedClass, 0, 5)];
}

// The guidance engine's grade of a road class (0 the fastest).
int gradeOf(int speedClass) { return std::clamp(speedClass, 0, 5); }

// Only the coordinates and their order enter the id, so two routes with the same shape share one
// even if their ends carry other names.
std::string routeIdOf(const std::vector<ServerPoint>& points) {
  // FNV-1a over the shape: the same route gets the same id.
  uint64_t hash = 1469598103934665603ull;
  for (const ServerPoint& p : points) {
    for (int32_t value : {p.x, p.y}) {
      // Each coordinate goes in as four bytes, lowest first. The cast to unsigned before the shift
      // makes negative coordinates hash by their bit pattern.
      for (int shift = 0; shift < 32; shift += 8) {
        hash ^= uint64_t((uint32_t(value) >> shift) & 0xff);
        hash *= 1099511628211ull;
      }
    }
  }
  // "nav", 16 hex digits and the terminating zero take 20 of the 24 bytes.
  char text[24];
  std::snprintf(text, sizeof text, "nav%016llx", static_cast<unsigned long long>(hash));
  return text;
}

platform::Value tip(int kind, size_t pointIndex, ServerPoint point, std::string name) {
  return platform::Value::dictionary({{"tips_type", kind},
                                      {"coorStart", int64_t(pointIndex)},
                                      {"name", std::move(name)},
                                      {"pointx", point.x},
                                      {"pointy", point.y}});
}

}  // namespace

// Reads points at the run's first index and at the middle one, so both must lie inside the list.
platform::Value roadsideTips(const RoadRun& run, const std::vector<ServerPoint>& points) {
  platform::Value tips = platform::Value::array();
  // Half-way by point index, not by distance: a run from point 4 to point 9 puts its items at
  // point 6, wherever that falls along the road.
  const size_t middle = (run.firstPoint + run.lastPoint) / 2;
  if (run.speedClass == 0) tips.push(tip(kTipToll, run.firstPoint, points[run.firstPoint], run.name + "收费站"));
  if (run.speedClass == 0 && run.metres >= kServiceAreaRoadMetres) {
    platform::Value area = tip(kTipServiceArea, middle, points[middle], run.name + "服务区");
    area.set("next_sapa_dist", 0);
    tips.push(area);
  }
  // An expressway of 2500 m gets a toll station, a service area and a camera; a class 2 road of
  // 300 m gets just the camera, with speed 60.
  if (run.speedClass <= 2 && run.metres >= kCameraRoadMetres) {
    platform::Value camera = tip(kTipCamera, middle, points[middle], "");
    camera.set("type", kFixedSpeedCamera);
    camera.set("speed", speedLimitOf(run.speedClass));
    tips.push(camera);
  }
  return tips;
}

namespace {

const char* arrowNameOf(int action) {
  switch (action) {
    case 2: return "left";
    case 3: return "right";
    case 10: return "front_left";
    case 20: return "front_right";
    default: return "straight";
  }
}

}  // namespace


// The action filter comes first, so the "straight" fallback of arrowNameOf is not reached from
// here. The base is joined without a separator and has to end in a slash.
platform::Value junctionPictures(int action, ServerPoint at, std::string_view pictureBase) {
  platform::Value pictures = platform::Value::array();
  if (pictureBase.empty() || !(action == 2 || action == 3 || action == 10 || action == 20)) return pictures;
  const std::string base(pictureBase);
  pictures.push(platform::Value::dictionary({{"pattern", base + "pattern/crossing.png"},
                                             {"arrow", base + "arrow/" + arrowNameOf(action) + ".png"},
                                             {"uid", std::to_string(at.x) + "_" + std::to_string(at.y)},
                                             {"pointx", at.x},
                                             {"pointy", at.y}}));
  return pictures;
}

// An unset traffic source is allowed and leaves the default sections in the answer. Segment
// lengths are rounded one by one, so their sum can differ from "distance" by some metres.
platform::Value navigationAnswer(const RoadNetwork& network, const PlannedRoute& route, const RouteEnd& start,
                                 const RouteEnd& dest, const RouteTrafficSource& traffic, std::string_view pictureBase) {
  const std::vector<ServerPoint> points = route.points(network);
  const std::vector<RoadRun> runs = runsOf(network, route, TravelMode::Car);
  platform::Value segments = platform::Value::array();
  for (size_t i = 0; i < runs.size(); ++i) {
    const RoadRun& run = runs[i];
    const bool last = i + 1 == runs.size();
    int action = 60;  // arrival
    if (!last && run.lastPoint >= 1 && run.lastPoint + 1 < points.size()) {
      // The turn is judged from three neighbouring points: the one before the junction, the
      // junction itself and the first one of the next road. The index checks above keep all three
      // inside the list.
      action = junctionActionOf(turnText(points[run.lastPoint - 1], points[run.lastPoint], points[run.lastPoint + 1]));
    } else if (!last) {
      action = 1;
    }
    platform::Value segment = platform::Value::dictionary({{"coorStart", int64_t(run.firstPoint)},
                                                           {"intersection", action},
                                                           {"grade_id", gradeOf(run.speedClass)},
                                                           {"action_length", 60},
                                                           {"enter_action", 0},
                                                           {"form_id", 0},
                                                           {"prev_inter_dist", 0},
                                                           {"roadName", run.name},
                                                           {"roadLength", int64_t(std::lround(run.metres))}});
    if (!last && !runs[i + 1].name.empty()) {
      segment.set("sp", platform::Value::array({platform::Value::dictionary({{"name", runs[i + 1].name}})}));
    }
    const platform::Value pictures =
        last ? platform::Value::array() : junctionPictures(action, points[run.lastPoint], pictureBase);
    segment.set("br", pictures);
    segment.set("tips", roadsideTips(run, points));
    segments.push(segment);
  }
  RouteTrafficAnswer sections;
  if (traffic) sections = traffic(points);
  platform::Value info = routeInfo(kTypeCar, start, dest);
  // Minutes are rounded up and never fall below 1: 61 seconds give 2, and 0 seconds still give 1.
  return platform::Value::dictionary({{"info", info},
                                      {"routeid", routeIdOf(points)},
                                      {"distance", int64_t(std::lround(route.metres))},
                                      {"traffictime", int64_t(std::max(1.0, std::ceil(route.seconds / 60.0)))},
                                      {"coors", encodeCarPoints(points)},
                                      {"segmentList", segments},
                                      {"traffic", sections.sections}});
}

// Looks at the prefix only; answerJunctionPicture checks the folder and the file name itself.
bool isJunctionPicturePath(std::string_view path) {
  return path.starts_with("junction/pattern/") || path.starts_with("junction/arrow/");
}

// Every refusal and a failed read give the same not-found reply.
ServiceAnswer answerJunctionPicture(const std::string& dataRoot, std::string_view path) {
  const std::string_view name = path.substr(path.rfind('/') + 1);
  // Only plain picture names: nothing that climbs out of the folder.
  if (name.empty() || !name.ends_with(".png") || name.find("..") != std::string_view::npos ||
      name.find('\\') != std::string_view::npos) {
    return ServiceAnswer::notFound("no such junction picture");
  }
  // The folder must match exactly, so "junction/arrow/x/left.png" is refused. A path without a
  // slash becomes both name and folder, and fails here too.
  const std::string_view folder = path.substr(0, path.rfind('/'));
  if (folder != "junction/pattern" && folder != "junction/arrow") return ServiceAnswer::notFound("no such junction picture");
  const auto file = platform::readFile(std::filesystem::path(dataRoot) / std::string(folder) / std::string(name));
  if (!file.ok()) return ServiceAnswer::notFound("no such junction picture");
  return ServiceAnswer::ok("image/png", std::vector<uint8_t>(file->begin(), file->end()));
}
