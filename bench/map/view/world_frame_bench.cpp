// One full frame of the map world on a real OpenGL ES context (Mesa's llvmpipe here): the sample
// city at level 17, tilted 45° and turned 20° (37 tiles of the 64 a request may hold), with labels, 3-D buildings and a
// 2,000-point route, into a 640 × 1136-pixel framebuffer (goal: 16.7 ms). Textures are made
// before timing; the time is the frame's drawing up to glFinish.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/coordinate_transformer.hpp"
#include "map/engine/gl_map.hpp"
#include "map/render/map_render.hpp"
#include "map/view/gl_map_graphics_impl.hpp"
#include "map/view/gl_map_platform_bridge.hpp"
#include "platform/gl/gl_context.hpp"
#include "platform/gl/gl_framebuffer.hpp"

namespace {

const std::string kRoot = std::string(VURN_SOURCE_DIR) + "/resources/map/";

_ZGMapPoint sampleCentre() {
  MapRenderer* renderer = nullptr;
  MapRenderCreate(kRoot.c_str(), 256, 256, &renderer, 1, 1.0f, 1, nullptr, nullptr);
  const MapRect r = MapRenderMapConfig(renderer)->cities.at(0).rect;
  MapRenderDestroy(renderer);
  return {static_cast<int32_t>((int64_t{r.minX} + r.maxX) / 2), static_cast<int32_t>((int64_t{r.minY} + r.maxY) / 2)};
}

void BM_WorldFrame(benchmark::State& state) {
  auto context = platform::GLContext::create();
  if (!context || !context->makeCurrent()) {
    state.SkipWithError("no OpenGL ES context");
    return;
  }
  auto framebuffer = platform::GLFramebuffer::create(640, 1136, true);
  GLMapGraphicsImpl graphics;
  GLMapPlatformBridge bridge(&graphics, nullptr);
  GLMapHandle map = GLMapCreate(kRoot.c_str(), 1.0f, 256, false, true);
  const GLMapPlatformCallbacks callbacks = bridge.callbacks();
  GLMapSetPlatformCallbacks(map, callbacks.drawString, callbacks.measureText, nullptr, callbacks.loadImage,
                            callbacks.context);
  GLMapSetViewport(map, 0, 0, 640, 1136, nullptr);
  const _ZGMapPoint centre = sampleCentre();
  GLMapSetCenter(map, centre, 0, nullptr, nullptr);
  GLMapSetScaleLevel(map, 17, 0);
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
  double time = 0;
  for (int round = 0; round < 600; ++round) {
    GLMapStepAnimations(map, time += 1.0 / 60);
    GLMapSetNeedsRedraw(map, false);
    GLMapDrawFrame(map, false);
    bool worked = false;
    while (GLMapTexturesStep(map)) worked = true;
    if (!worked && GLMapRequestVisibleTiles(map) == 1 && !GLMapNeedsRedraw(map)) break;
  }
  GLMapTileRequest request;
  map->buildTileRequest(request, map->geometry().visibleRect());
  state.counters["tiles"] = request.count;
  for (auto _ : state) {
    GLMapDrawFrame(map, false);
    glFinish();
  }
  GLMapDestroy(map);
  framebuffer.reset();
  platform::GLContext::clearCurrent();
}
BENCHMARK(BM_WorldFrame)->Unit(benchmark::kMillisecond);

}  // namespace
