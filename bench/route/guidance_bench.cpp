// Guidance engine figures: nanoseconds and allocations per fix on long routes, on and off the
// route, and the cost of composing one junction prompt.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/route/allocation_counter.hpp"
#include "route/nav/route_guidance.hpp"
#include "route/nav/wide_string.hpp"

namespace {

// A winding route near Hefei: points 20 m apart, turning gently, with a junction every 50 points.
struct LongRoute {
  std::vector<_RouteGuidanceMapPoint> points;
  std::vector<_RouteGuidanceEventPoint> events;
  explicit LongRoute(int count) {
    double x = 13054700, y = 3745200, heading = 0;
    for (int i = 0; i < count; ++i) {
      points.push_back({int32_t(x), int32_t(y)});
      // The steps add up to about 2 · (1 − cos(i / 100)), so the heading swings between 0 and 4
      // radians once every 628 points or so.
      heading += 0.02 * std::sin(i * 0.01);
      x += 23 * std::cos(heading);  // about 20 m on the ground at this latitude
      y += 23 * std::sin(heading);
    }
    // No junction at point 0: 1,000 points give 19 events, at 50 to 950, with actions 2 and 3 in
    // turn.
    for (int i = 50; i < count; i += 50) {
      _RouteGuidanceEventPoint event{};
      event.type = 1;
      event.action = (i / 50) % 2 ? 2 : 3;
      event.pointIndex = i;
      event.grade = 2;
      copyStringToUTF16Buffer("长江中路", event.roadName);
      events.push_back(event);
    }
  }
};

// Does no work of its own, so the figures hold the engine's cost alone.
int32_t listener(void*, int32_t, void*) { return 1; }

void BM_MatchFix(benchmark::State& state) {
  const int count = int(state.range(0));
  const bool onRoute = state.range(1) != 0;
  LongRoute route(count);
  RouteGuidance* engine = RouteGuidanceCreate();
  RouteGuidanceSetCallback(engine, listener, nullptr);
  RouteGuidanceSetRoute(engine, route.points.data(), count, route.events.data(), int32_t(route.events.size()), nullptr, 0);
  _RouteGuidanceGPSPoint out{};
  _RouteGuidanceEventPoint event{};
  _RouteGuidanceAccessoryPoint accessory{};
  size_t i = size_t(count) / 2;
  // Read after the route and engine are set up, so their allocations are not counted.
  const long before = allocationCount();
  long fixes = 0;
  for (auto _ : state) {
    const auto& p = route.points[i];
    const auto& q = route.points[i + 1];
    // Halfway between two route points, shifted along x by 5 units to stay near the route or by
    // 3,000 to leave it.
    _RouteGuidanceGPSPoint fix{-1, (p.x + q.x) / 2 + (onRoute ? 5 : 3000), (p.y + q.y) / 2, 45.0f, 10, 12.0f, 0};
    // With x before y, atan2 gives 0 along +y and 90 along +x, clockwise; the next line turns −90
    // into 270.
    fix.course = float(std::atan2(double(q.x - p.x), double(q.y - p.y)) * 57.295776);
    if (fix.course < 0) fix.course += 360;
    RouteGuidanceUpdateLocation(engine, &fix, &out, &event, &accessory, 0);
    benchmark::DoNotOptimize(out);
    // Keeps i + 1 a valid index: with 1,000 points i runs from 500 to 997, then starts again at
    // 500.
    if (++i + 1 >= route.points.size() - 1) i = size_t(count) / 2;
    ++fixes;
  }
  state.counters["allocs/fix"] = double(allocationCount() - before) / double(std::max(1L, fixes));
  RouteGuidanceDestroy(engine);
}
// Comparing the three lengths shows whether the cost of a fix grows with the route.
BENCHMARK(BM_MatchFix)->ArgsProduct({{1000, 10000, 100000}, {1, 0}})->ArgNames({"points", "onRoute"});

void BM_ComposePrompt(benchmark::State& state) {
  RouteGuidance* engine = RouteGuidanceCreate();
  RouteGuidanceSetCallback(engine, listener, nullptr);
  _RouteGuidanceEventPoint event{};
  event.type = 1;
  event.action = 3;
  event.grade = 0;
  copyStringToUTF16Buffer("长江中路", event.roadName);
  copyStringToUTF16Buffer("G4/京港澳高速/合肥/南京", event.nextName);
  _RouteGuidanceEventPoint following = event;
  following.action = 2;
  // 150 beyond the first event's 2,000, so the two junctions lie close together.
  following.distance = 2150;
  const long before = allocationCount();
  long composed = 0;
  for (auto _ : state) {
    // Both fields are set afresh each round, so nothing PromptEvent writes to them carries over
    // and each round composes from the same input.
    event.distance = 2000;
    event.promptFlags = 0;
    engine->PromptEvent(&event, &following, 0);
    ++composed;
  }
  state.counters["allocs/prompt"] = double(allocationCount() - before) / double(std::max(1L, composed));
  RouteGuidanceDestroy(engine);
}
BENCHMARK(BM_ComposePrompt);

}  // namespace
