// One full frame of the map world on a real OpenGL ES context (Mesa's llvmpipe here): the sample
// city at level 17, tilted 45° and turned 20° (37 tiles of the 64 a request may hold), with labels, 3-D buildings and a
// 2,000-point route, into a 640 × 1136-pixel framebuffer (goal: p99 16.7 ms). Textures are made
// before timing; each frame is timed from its drawing up to glFinish, and p50 and p99 are reported
// with the tiles, triangles, draw calls and texture uploads of a frame. Argument 1 (the map view's
// framebuffer) has a stencil, which keeps the second tile pass to the buildings' pixels; argument 0
// has depth alone, so that pass covers the screen again: the baseline.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/coordinate_transformer.hpp"
#include "map/engine/gl_map.hpp"
#include "map/render/map_render.hpp"
#include "bench/support/gl_call_counter.hpp"
#include "bench/support/sample_map_world.hpp"
#include "platform/gl/gl_context.hpp"

namespace {
void BM_WorldFrame(benchmark::State& state) {
  const bool stencil = state.range(0) != 0;
  benchsupport::SampleMapWorld world(
      17, stencil ? platform::GLDrawableDepth::Depth24Stencil8 : platform::GLDrawableDepth::Depth16);
  state.SetLabel(stencil ? "stencil" : "depth only");
  if (!world.ok()) {
    state.SkipWithError("no OpenGL ES context");
    return;
  }
  const GLMapHandle map = world.map();
  const _ZGMapPoint centre = world.centre();
  GLMapSetSkew(map, 45, 0, nullptr, nullptr);
  GLMapSetRotation(map, 20, 0, nullptr, nullptr);
  // A winding route of 2,000 points through the view, in three bands.
  const _ZGLocationCoordinate2D c = CoordinateTransformer::clientPointToCoordinate(centre);
  std::vector<double> points;
  for (int i = 0; i < 2000; ++i) {
    const double t = i / 2000.0;
    points.push_back(c.longitude - 0.01 + 0.02 * t);
    points.push_back(c.latitude + 0.002 * std::sin(t * 40.0));
  }
  OverlayLineInfo segments[3] = {{0, 700, 0, 0, {}}, {700, 1400, 1, 0, {}}, {1400, 1999, 2, 0, {}}};
  GLMapShowRoutes(map, points.data(), static_cast<int32_t>(points.size()), segments, 3, nullptr, 0, 13);
  world.settle();
  GLMapTileRequest request;
  map->buildTileRequest(request, map->geometry().visibleRect());
  state.counters["tiles"] = request.count;
  std::vector<double> milliseconds;
  const benchsupport::GLCallCounts before = benchsupport::glCallCounts();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    GLMapDrawFrame(map, false);
    glFinish();
    milliseconds.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  const benchsupport::GLCallCounts after = benchsupport::glCallCounts();
  const auto frames = static_cast<double>(milliseconds.size());
  std::sort(milliseconds.begin(), milliseconds.end());
  state.counters["p50_ms"] = milliseconds[milliseconds.size() / 2];
  state.counters["p99_ms"] = milliseconds[milliseconds.size() * 99 / 100];
  state.counters["triangles"] = static_cast<double>(after.triangles - before.triangles) / frames;
  state.counters["draw_calls"] = static_cast<double>(after.drawCalls - before.drawCalls) / frames;
  state.counters["uploads"] = static_cast<double>(after.textureUploads - before.textureUploads) / frames;
}
BENCHMARK(BM_WorldFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace
