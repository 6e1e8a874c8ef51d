#pragma once
// The guidance engine of car navigation: one route at a time, one fix at a time. It matches each
// fix to the route, works out the distances to the junction, the roadside item and the end ahead,
// and composes the spoken prompts, reporting through one callback with an integer code.
//
// Plain C++ behind a flat C interface; not thread-safe: every entry point and every callback runs
// on the caller's thread, and a callback must not call back into the engine. Only loading a route
// allocates; a fix costs no allocation.
#include <cstdint>
#include <vector>

#include "route/nav/route_guidance_array.hpp"
#include "route/nav/route_guidance_records.hpp"

class RouteGuidance {
 public:
  RouteGuidance();

  // The entry points of the C interface, in member form.
  int32_t SetRoute(const _RouteGuidanceMapPoint* points, int32_t pointCount, const _RouteGuidanceEventPoint* events,
                   int32_t eventCount, const _RouteGuidanceAccessoryPoint* accessories, int32_t accessoryCount);
  void UpdateLocation(const _RouteGuidanceGPSPoint* input, _RouteGuidanceGPSPoint* output,
                      _RouteGuidanceEventPoint* outputEvent, _RouteGuidanceAccessoryPoint* outputAccessory, int32_t mode);
  void Reset();

  // Prompt composition (called from UpdateLocation).
  void PromptEvent(_RouteGuidanceEventPoint* event, const _RouteGuidanceEventPoint* following, float speed);
  void PromptAccessory(_RouteGuidanceAccessoryPoint* accessory, float speed);
  void PromptCamera(_RouteGuidanceAccessoryPoint* camera, float speed);
  static void FormatDistance(RGChar* output, int32_t metres, bool withAfter);
  static void FormatRoadName(RGChar* output, int32_t size, const _RouteGuidanceEventPoint* event);
  static void MarkPrompted(int32_t* flags, int32_t stage);

  // Great-circle distance between two positions in server units, to 1/10000 m.
  static double Distance(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

  RouteGuidanceCallback callback = nullptr;
  void* context = nullptr;

  // Read-only views for the tests and the navigation manager.
  int32_t pointCount() const { return points_.count(); }
  const _RouteGuidanceEventPoint* event(int32_t index) const { return events_.at<_RouteGuidanceEventPoint>(index); }
  int32_t eventCount() const { return events_.count(); }
  int32_t segmentLength(int32_t index) const { return *segmentLengths_.at<int32_t>(index); }
  const _RouteGuidanceGPSPoint& lastMatch() const { return lastMatch_; }
  int32_t unmatchedCount() const { return unmatchedCount_; }
  int32_t fixesSincePrompt() const { return fixesSincePrompt_; }
  bool forceFlag() const { return force_; }

 private:
  int32_t Call(int32_t code, void* parameter);
  void PromptAccepted() {
    fixesSincePrompt_ = 0;
    force_ = false;
  }
  bool Match(const _RouteGuidanceGPSPoint* fix, _RouteGuidanceGPSPoint* output);
  int32_t JumpPenalty(int32_t segment, _RouteGuidanceMapPoint foot) const;
  // Metres along the route from matched position m on segment s to p on segment i.
  int32_t DistanceAlong(_RouteGuidanceMapPoint m, int32_t s, _RouteGuidanceMapPoint p, int32_t i) const;
  int64_t LengthBetween(int32_t from, int32_t to) const {  // segments from .. to - 1
    return cumulative_[size_t(to)] - cumulative_[size_t(from)];
  }
  const _RouteGuidanceMapPoint& Point(int32_t index) const { return *points_.at<_RouteGuidanceMapPoint>(index); }
  void LoadPoints(const _RouteGuidanceMapPoint* points, int32_t count, int32_t* routeLength);
  void LoadEvents(const _RouteGuidanceEventPoint* events, int32_t count);
  void FindAccessoryAhead(const _RouteGuidanceGPSPoint& matched, _RouteGuidanceAccessoryPoint* output, int32_t mode,
                          float speed);

  RouteGuidanceArray points_;
  RouteGuidanceArray events_;
  RouteGuidanceArray accessories_;
  RouteGuidanceArray segmentLengths_;
  _RouteGuidanceGPSPoint lastMatch_{};
  _RouteGuidanceEventPoint* currentEvent_ = nullptr;
  int32_t unmatchedCount_ = 0;
  int32_t fixesSincePrompt_ = 0;
  bool force_ = false;

  // Derived at loading, so that a fix stays cheap on long routes: the running sum of segment
  // lengths, and the bounds of each run of kBlockSegments segments for the planar pre-filter.
  static constexpr int32_t kBlockSegments = 32;
  struct Bounds {
    int32_t minX, minY, maxX, maxY;
  };
  std::vector<int64_t> cumulative_;
  std::vector<Bounds> blocks_;
};

extern "C" {
RouteGuidance* RouteGuidanceCreate(void);
void RouteGuidanceDestroy(RouteGuidance* engine);
void RouteGuidanceSetCallback(RouteGuidance* engine, RouteGuidanceCallback callback, void* context);
int32_t RouteGuidanceSetRoute(RouteGuidance* engine, const _RouteGuidanceMapPoint* points, int32_t pointCount,
                              const _RouteGuidanceEventPoint* events, int32_t eventCount,
                              const _RouteGuidanceAccessoryPoint* accessories, int32_t accessoryCount);
void RouteGuidanceUpdateLocation(RouteGuidance* engine, const _RouteGuidanceGPSPoint* input,
                                 _RouteGuidanceGPSPoint* output, _RouteGuidanceEventPoint* outputEvent,
                                 _RouteGuidanceAccessoryPoint* outputAccessory, int32_t mode);
void RouteGuidanceReset(RouteGuidance* engine);
}
