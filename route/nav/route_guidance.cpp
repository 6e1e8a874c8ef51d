/*
 * Takes a route into the engine's own arrays and prepares what matching needs from it. SetRoute
 * first resets the engine, then copies points, events and accessories. From the points it derives
 * whole-metre segment lengths, their running sum and a bounding box for each run of segments. The
 * events get their missing road names filled in, so that prompts have a text to speak. The C
 * functions at the end check their pointers and forward to the members.
 */
#include "route/nav/route_guidance.hpp"

#include <cmath>
#include <memory>

#include "route/nav/route_guidance_phrases.hpp"
#include "route/nav/wide_string.hpp"

RouteGuidance::RouteGuidance()
    : points_(sizeof(_RouteGuidanceMapPoint)),
      events_(sizeof(_RouteGuidanceEventPoint)),
      accessories_(sizeof(_RouteGuidanceAccessoryPoint)),
      segmentLengths_(sizeof(int32_t)) {
  // A negative segment index means no fix has been matched yet, which Match and JumpPenalty test
  // before using the rest of the record.
  lastMatch_.segmentIndex = -1;
}

// A nonzero result means the listener took the message; for the off-route message UpdateLocation
// then clears the prompt counters.
int32_t RouteGuidance::Call(int32_t code, void* parameter) {
  if (callback == nullptr) return 1;  // nobody listening counts as heard
  return callback(context, code, parameter);
}

// Turns both positions from spherical Mercator units into longitude and latitude, then applies the
// haversine formula on a sphere of radius 6378137 m. Dividing the arctangent by half the radians
// per degree doubles it and converts it to degrees in one step.
double RouteGuidance::Distance(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  constexpr double kUnitsPerDegree = 111319.49077777778;
  constexpr double kRadiansPerDegree = 0.017453292519943295;
  constexpr double kHalfRadiansPerDegree = 0.008726646259971648;
  constexpr double kPi = 3.1415927410125732;  // single-precision pi, widened
  auto latitude = [&](int32_t y) {
    return std::atan(std::exp(y / kUnitsPerDegree * kRadiansPerDegree)) / kHalfRadiansPerDegree - 90.0;
  };
  const double lon1 = x1 / kUnitsPerDegree * kPi / 180.0;
  const double lon2 = x2 / kUnitsPerDegree * kPi / 180.0;
  const double lat1 = latitude(y1) * kPi / 180.0;
  const double lat2 = latitude(y2) * kPi / 180.0;
  const double sinLat = std::sin((lat2 - lat1) / 2.0);
  const double sinLon = std::sin((lon2 - lon1) / 2.0);
  double h = sinLat * sinLat + std::cos(lat1) * std::cos(lat2) * sinLon * sinLon;
  // Rounding could lift h just above 1, where asin returns NaN.
  if (h > 1.0) h = 1.0;
  const double d = 2.0 * std::asin(std::sqrt(h)) * 6378137.0;
  return std::floor(d * 10000.0 + 0.5) / 10000.0;
}

// Each segment is cut to whole metres before it is summed: segments of 10.9 m and 5.7 m give
// running sums 0, 10 and 15. The total is kept in 64 bits and capped at INT32_MAX only for the
// caller.
void RouteGuidance::LoadPoints(const _RouteGuidanceMapPoint* points, int32_t count, int32_t* routeLength) {
  points_.load(points, count);
  segmentLengths_.clear();
  cumulative_.assign(1, 0);
  blocks_.clear();
  int64_t total = 0;
  for (int32_t i = 0; i + 1 < points_.count(); ++i) {
    const auto& a = Point(i);
    const auto& b = Point(i + 1);
    const int32_t metres = int32_t(Distance(a.x, a.y, b.x, b.y));
    segmentLengths_.append(&metres);
    total += metres;
    cumulative_.push_back(total);
    // Segment i belongs to box i / 32, which Match relies on to get from a box back to its
    // segments. Both ends of a segment are added, so point 32 lies in the first box and in the
    // second.
    if (i % kBlockSegments == 0) blocks_.push_back({a.x, a.y, a.x, a.y});
    Bounds& block = blocks_.back();
    for (const auto* p : {&a, &b}) {
      block.minX = std::min(block.minX, p->x);
      block.minY = std::min(block.minY, p->y);
      block.maxX = std::max(block.maxX, p->x);
      block.maxY = std::max(block.maxY, p->y);
    }
  }
  *routeLength = int32_t(std::min<int64_t>(total, INT32_MAX));
}

// Works in two passes because the second copies the road name of the following event, which the
// first has by then terminated and, if empty, replaced.
void RouteGuidance::LoadEvents(const _RouteGuidanceEventPoint* events, int32_t count) {
  events_.load(events, count);
  const int32_t n = events_.count();
  for (int32_t i = 0; i < n; ++i) {
    auto* event = events_.at<_RouteGuidanceEventPoint>(i);
    event->promptFlags = 0;
    // Texts from outside may lack their terminator.
    event->roadName[kRouteGuidanceTextUnits - 1] = 0;
    event->nextName[kRouteGuidanceTextUnits - 1] = 0;
    if (event->roadName[0] == 0) wide_copy(event->roadName, RouteGuidancePhrase(kPhraseUnnamedRoad), kRouteGuidanceTextUnits);
  }
  for (int32_t i = 0; i < n; ++i) {
    auto* event = events_.at<_RouteGuidanceEventPoint>(i);
    if (event->nextName[0] != 0) {
      // A signpost: keep up to four of its parts and say it is a direction.
      int slashes = 0;
      // The fourth slash becomes the end of the text: "A/B/C/D/E" is cut to "A/B/C/D" before the
      // direction word is appended.
      for (int k = 0; event->nextName[k] != 0; ++k) {
        if (event->nextName[k] == u'/' && ++slashes == 4) {
          event->nextName[k] = 0;
          break;
        }
      }
      wide_append(event->nextName, RouteGuidancePhrase(kPhraseDirection), kRouteGuidanceTextUnits);
    } else if (i + 1 < n) {
      wide_copy(event->nextName, events_.at<_RouteGuidanceEventPoint>(i + 1)->roadName, kRouteGuidanceTextUnits);
    } else {
      wide_copy(event->nextName, RouteGuidancePhrase(kPhraseDestination), kRouteGuidanceTextUnits);
    }
  }
}

int32_t RouteGuidance::SetRoute(const _RouteGuidanceMapPoint* points, int32_t pointCount,
                                const _RouteGuidanceEventPoint* events, int32_t eventCount,
                                const _RouteGuidanceAccessoryPoint* accessories, int32_t accessoryCount) {
  // Has to come before loading: currentEvent_ points into the events buffer, which a larger load
  // replaces.
  Reset();
  int32_t routeLength = 0;
  LoadPoints(points, pointCount, &routeLength);
  LoadEvents(events, eventCount);
  accessories_.load(accessories, accessoryCount);
  for (int32_t i = 0; i < accessories_.count(); ++i) {
    auto* accessory = accessories_.at<_RouteGuidanceAccessoryPoint>(i);
    // Prompt flags belong to the engine, so whatever the caller's records carry is dropped.
    accessory->promptFlags = 0;
    accessory->name[kRouteGuidanceTextUnits - 1] = 0;
  }
  return routeLength;
}

void RouteGuidance::Reset() {
  points_.clear();
  events_.clear();
  accessories_.clear();
  segmentLengths_.clear();
  cumulative_.assign(1, 0);
  blocks_.clear();
  // The event is still readable here, since clear() only sets the count to zero and keeps the
  // buffer. A listener that was told of the approach thus also hears its end when the route goes
  // away.
  if (currentEvent_ != nullptr && (currentEvent_->promptFlags & kRouteGuidanceApproachReported) != 0) {
    currentEvent_->promptFlags &= ~kRouteGuidanceApproachReported;
    Call(kRouteGuidanceJunctionPassed, nullptr);
  }
  currentEvent_ = nullptr;
  lastMatch_.segmentIndex = -1;
  unmatchedCount_ = 0;
  fixesSincePrompt_ = 0;
  force_ = false;
}

// Sets the bit of this stage and of all earlier ones, so stage 3 sets binary 111; a stage outside
// 1 to 4 changes nothing.
void RouteGuidance::MarkPrompted(int32_t* flags, int32_t stage) {
  if (stage >= 1 && stage <= 4) *flags |= (1 << stage) - 1;
}

extern "C" {

// The caller owns the engine and gives it back through RouteGuidanceDestroy, which accepts null.
RouteGuidance* RouteGuidanceCreate(void) { return std::make_unique<RouteGuidance>().release(); }

void RouteGuidanceDestroy(RouteGuidance* engine) { std::unique_ptr<RouteGuidance> owned(engine); }

void RouteGuidanceSetCallback(RouteGuidance* engine, RouteGuidanceCallback callback, void* context) {
  if (engine == nullptr) return;
  engine->callback = callback;
  engine->context = context;
}

int32_t RouteGuidanceSetRoute(RouteGuidance* engine, const _RouteGuidanceMapPoint* points, int32_t pointCount,
                              const _RouteGuidanceEventPoint* events, int32_t eventCount,
                              const _RouteGuidanceAccessoryPoint* accessories, int32_t accessoryCount) {
  if (engine == nullptr) return 0;
  return engine->SetRoute(points, pointCount, events, eventCount, accessories, accessoryCount);
}

void RouteGuidanceUpdateLocation(RouteGuidance* engine, const _RouteGuidanceGPSPoint* input,
                                 _RouteGuidanceGPSPoint* output, _RouteGuidanceEventPoint* outputEvent,
                                 _RouteGuidanceAccessoryPoint* outputAccessory, int32_t mode) {
  // With any pointer missing the fix is dropped and the outputs are left untouched.
  if (engine == nullptr || input == nullptr || output == nullptr || outputEvent == nullptr ||
      outputAccessory == nullptr) {
    return;
  }
  engine->UpdateLocation(input, output, outputEvent, outputAccessory, mode);
}

void RouteGuidanceReset(RouteGuidance* engine) {
  if (engine != nullptr) engine->Reset();
}

}  // extern "C"
