// The route on the map. Building the route overlay's line for a 5,000-point car route (its points
// in degrees, segment and traffic records), handing it to the engine and tessellating it for a
// frame at level 17 and at level 13, where all of it shows (goal: 5 ms; no GL, the triangles go to a counting sink). And whole frames of
// the map world at level 17 with that route drawn, on a real OpenGL ES context (Mesa's llvmpipe
// here) into a 640 × 1136-pixel framebuffer, flat and tilted: p50 and p99 of the frame times
// against the map frame's budget of 16.7 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "core/coordinate_transformer.hpp"
#include "map/engine/gl_map.hpp"
#include "map/engine/gl_map_overlay_manager.hpp"
#include "map/engine/gl_map_world.hpp"
#include "map/engine/gl_route_overlay.hpp"
#include "map/engine/vertex_array_holder.hpp"
#include "map/render/map_render.hpp"
#include "bench/support/sample_map_world.hpp"
#include "platform/gl/gl_context.hpp"
#include "route/results/route_search_result_overlay.hpp"
#include "tests/map/engine/world_test_support.hpp"

namespace {


// A winding car route of 5,000 points about the centre, a segment every 50 points and a traffic
// stretch every 200.
std::shared_ptr<JsonRoute> winding(_ZGMapPoint centre) {
  auto route = std::make_shared<JsonRoute>();
  route->type = JsonRoute::kTypeCar;
  for (int i = 0; i < 5000; ++i) {
    const double t = i / 5000.0;
    route->mutablePoints().push_back({centre.x - 6000 + static_cast<int32_t>(12000 * t),
                                      centre.y + static_cast<int32_t>(1500 * std::sin(t * 60.0))});
  }
  for (int i = 0; i < 100; ++i) {
    auto segment = std::make_shared<RouteCarSegment>();
    segment->coorStart = i * 50;
    segment->roadName = "长江中路";
    route->segmentsTest.push_back(segment);
  }
  for (int i = 0; i < 25; ++i) route->traffics.push_back({RouteTraffic{i % 3, i * 200, i * 200 + 199, 20, 300}});
  route->calcMBR();
  return route;
}

void BM_RouteOverlayBuildAndTessellate5000Points(benchmark::State& state) {
  worldtest::TestWorld test(2.0f, 640, 1136);
  GLMapWorld& world = *test;
  // Level 17 shows a part of the route, level 13 all of it.
  world.setValueForKey("scale", GLMapValue::ofFloat(std::ldexp(1.0f, static_cast<int>(state.range(0)) - 19)));
  const auto route = winding(world.center());
  size_t triangles = 0;
  const vertex_array_holder::Sink sink = [&](const vertex_array_holder& batch) { triangles += batch.count() / 3; };
  PolylineOptions options;
  options.joint = PolylineOptions::Round;
  for (auto _ : state) {
    world.overlays().clearRouteGroup(RouteSearchResultOverlay::kOverlayType);
    const RouteLineData data = RouteSearchResultOverlay::routeLineData(*route);
    world.overlays().showRoutes(data.coordinates.data(), static_cast<int32_t>(data.coordinates.size()), data.segments.data(),
                                static_cast<uint16_t>(data.segments.size()), data.traffic.data(),
                                static_cast<uint16_t>(data.traffic.size()), RouteSearchResultOverlay::kOverlayType);
    GLRouteOverlay& line = *world.overlays().lastGroup(RouteSearchResultOverlay::kOverlayType)->routes().back();
    line.prepare();
    triangles = 0;
    tessellate(line.vertices().data(), line.colours().data(), line.weight(), static_cast<int>(line.vertices().size()),
               options, 1, true, false, sink);
    benchmark::DoNotOptimize(triangles);
  }
  state.counters["triangles"] = static_cast<double>(triangles);
  if (triangles == 0) state.SkipWithError("nothing of the route was in view");
}
BENCHMARK(BM_RouteOverlayBuildAndTessellate5000Points)->Arg(17)->Arg(13)->Unit(benchmark::kMillisecond);

void BM_FrameWithRouteAtLevel17(benchmark::State& state) {
  const bool tilted = state.range(0) != 0;
  benchsupport::SampleMapWorld world(17);
  if (!world.ok()) {
    state.SkipWithError("no OpenGL ES context");
    return;
  }
  const GLMapHandle map = world.map();
  const _ZGMapPoint centre = world.centre();
  if (tilted) GLMapSetSkew(map, 45, 0, nullptr, nullptr);
  const RouteLineData data = RouteSearchResultOverlay::routeLineData(*winding(centre));
  GLMapShowRoutes(map, data.coordinates.data(), static_cast<int32_t>(data.coordinates.size()), data.segments.data(),
                  static_cast<uint16_t>(data.segments.size()), data.traffic.data(), static_cast<uint16_t>(data.traffic.size()),
                  RouteSearchResultOverlay::kOverlayType);
  world.settle();
  std::vector<double> milliseconds;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    GLMapDrawFrame(map, false);
    glFinish();
    milliseconds.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(milliseconds.begin(), milliseconds.end());
  auto percentile = [&](double p) { return milliseconds[std::min(milliseconds.size() - 1, size_t(p * milliseconds.size()))]; };
  if (!milliseconds.empty()) {
    state.counters["p50_ms"] = percentile(0.50);
    state.counters["p99_ms"] = percentile(0.99);
  }
}
BENCHMARK(BM_FrameWithRouteAtLevel17)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace
