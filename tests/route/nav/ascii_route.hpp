#pragma once
// Routes drawn as ASCII maps for the guidance tests. Each character is one cell of `cellMetres`
// (server units; the maps lie on the equator, where one server unit is one metre on the ground).
// Upper-case letters are the route's points in alphabetical order; digits are marked places
// (fixes beside or away from the route); every other character is scenery. The drawing's
// common indentation is ignored; the bottom row lies at y = 0 and the left column at x = 0.
#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "route/nav/route_guidance.hpp"
#include "route/nav/wide_string.hpp"

struct AsciiRoute {
  std::vector<_RouteGuidanceMapPoint> points;
  std::map<char, _RouteGuidanceMapPoint> marks;

  static AsciiRoute parse(std::string_view map, int cellMetres) {
    std::vector<std::string_view> rows;
    size_t start = 0;
    while (start <= map.size()) {
      size_t end = map.find('\n', start);
      if (end == std::string_view::npos) end = map.size();
      std::string_view row = map.substr(start, end - start);
      if (!row.empty() && row.find_first_not_of(' ') != std::string_view::npos) rows.push_back(row);
      start = end + 1;
    }
    // The drawing's common indentation is not part of the map.
    size_t indent = std::string_view::npos;
    for (std::string_view row : rows) indent = std::min(indent, row.find_first_not_of(' '));
    for (std::string_view& row : rows) row.remove_prefix(indent);
    AsciiRoute route;
    std::map<char, _RouteGuidanceMapPoint> letters;
    for (size_t r = 0; r < rows.size(); ++r) {
      for (size_t c = 0; c < rows[r].size(); ++c) {
        const char ch = rows[r][c];
        const _RouteGuidanceMapPoint p{int32_t(c) * cellMetres, int32_t(rows.size() - 1 - r) * cellMetres};
        if (ch >= 'A' && ch <= 'Z') letters[ch] = p;
        if (ch >= '0' && ch <= '9') route.marks[ch] = p;
      }
    }
    for (const auto& [letter, point] : letters) route.points.push_back(point);
    return route;
  }
};

inline _RouteGuidanceEventPoint makeEvent(int32_t pointIndex, int32_t action, int32_t grade, std::string_view road,
                                          std::string_view next = {}) {
  _RouteGuidanceEventPoint event{};
  event.type = 1;
  event.action = action;
  event.pointIndex = pointIndex;
  event.grade = grade;
  copyStringToUTF16Buffer(road, event.roadName);
  copyStringToUTF16Buffer(next, event.nextName);
  return event;
}

inline _RouteGuidanceGPSPoint makeFix(_RouteGuidanceMapPoint p, float course, float speed, int32_t accuracy = 10) {
  _RouteGuidanceGPSPoint fix{};
  fix.segmentIndex = -1;
  fix.x = p.x;
  fix.y = p.y;
  fix.course = course;
  fix.speed = speed;
  fix.accuracy = accuracy;
  return fix;
}

// What the engine said, in order.
struct Heard {
  int32_t code;
  std::string text;
  int32_t atMetres;  // the test's own distance mark when it was said
  bool operator==(const Heard&) const = default;
};

// An engine with a recording callback; `accept` is what the callback answers to prompts.
struct RecordingGuidance {
  RouteGuidance* engine = RouteGuidanceCreate();
  std::vector<Heard> heard;
  int32_t mark = 0;
  int32_t accept = 1;

  RecordingGuidance() {
    RouteGuidanceSetCallback(
        engine,
        [](void* context, int32_t code, void* parameter) -> int32_t {
          auto* self = static_cast<RecordingGuidance*>(context);
          std::string text;
          if (code == kRouteGuidancePrompt) text = stringFromUTF16Buffer(static_cast<const RGChar*>(parameter));
          self->heard.push_back({code, text, self->mark});
          return code == kRouteGuidancePrompt ? self->accept : 1;
        },
        this);
  }
  ~RecordingGuidance() { RouteGuidanceDestroy(engine); }
  RecordingGuidance(const RecordingGuidance&) = delete;
  RecordingGuidance& operator=(const RecordingGuidance&) = delete;

  int32_t load(const std::vector<_RouteGuidanceMapPoint>& points, const std::vector<_RouteGuidanceEventPoint>& events,
               const std::vector<_RouteGuidanceAccessoryPoint>& accessories = {}) {
    return RouteGuidanceSetRoute(engine, points.data(), int32_t(points.size()), events.data(), int32_t(events.size()),
                                 accessories.data(), int32_t(accessories.size()));
  }

  struct Output {
    _RouteGuidanceGPSPoint fix;
    _RouteGuidanceEventPoint event;
    _RouteGuidanceAccessoryPoint accessory;
  };
  Output feed(const _RouteGuidanceGPSPoint& fix, int32_t mode = 0) {
    Output out{};
    RouteGuidanceUpdateLocation(engine, &fix, &out.fix, &out.event, &out.accessory, mode);
    return out;
  }
};
