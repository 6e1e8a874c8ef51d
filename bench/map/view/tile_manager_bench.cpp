// The tile manager's textures step on a real OpenGL ES context (Mesa's llvmpipe here): vector
// tiles rendered and uploaded per second at levels 15 and 17, the time from an empty cache to every
// tile of a 640 × 1136-pixel view (a 2× screen of 320 × 568 points; goal: 250 ms on one worker),
// and label bitmaps made per second. The sample city's data, no downloads.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "map/engine/gl_map_tile_manager.hpp"
#include "map/render/map_render.hpp"
#include "map/view/gl_map_graphics_impl.hpp"
#include "map/view/gl_map_platform_bridge.hpp"
#include "platform/gl/gl_context.hpp"

namespace {

const std::string kTilesRoot = std::string(VURN_SOURCE_DIR) + "/resources/map/";

class BenchWorld : public GLMapTileManagerWorld {
 public:
  void setNeedsRedraw() override {}
  void projectToScreen(const BlockMapPoint& point, CanvasPoint& screen) override {
    screen.x = ((point.x - centre.x) >> (20 - level)) + 160;
    screen.y = ((point.y - centre.y) >> (20 - level)) + 284;
  }
  BlockMapPoint centre;
  int level = 16;
};

BlockMapPoint sampleCentre() {
  MapRenderer* renderer = nullptr;
  MapRenderCreate(kTilesRoot.c_str(), 256, 256, &renderer, 1, 1.0f, 1, nullptr, nullptr);
  const MapRect r = MapRenderMapConfig(renderer)->cities.at(0).rect;
  MapRenderDestroy(renderer);
  return {static_cast<int32_t>((int64_t{r.minX} + r.maxX) / 2), static_cast<int32_t>((int64_t{r.minY} + r.maxY) / 2)};
}

GLMapTileRequest viewRequest(int level, BlockMapPoint centre, int width, int height, int dx = 0) {
  GLMapTileRequest request;
  request.mode = GLMapTileManager::TileModeStandard;
  request.level = level;
  const int shift = 20 - level;
  const int32_t cx = (centre.x >> shift) + dx, cy = centre.y >> shift;
  for (int32_t y = (cy - height / 2) / 256; y <= (cy + height / 2 - 1) / 256; ++y) {
    for (int32_t x = (cx - width / 2) / 256; x <= (cx + width / 2 - 1) / 256; ++x) request.append(x, y);
  }
  return request;
}

struct Fixture {
  Fixture(bool retina) : manager(world, retina), bridge(&graphics, nullptr) {
    context = platform::GLContext::create();
    if (context) context->makeCurrent();
    manager.init(kTilesRoot, 256);
    manager.setCallbacks(bridge.callbacks());
    world.centre = sampleCentre();
  }
  std::shared_ptr<platform::GLContext> context;
  BenchWorld world;
  GLMapTileManager manager;
  GLMapGraphicsImpl graphics;
  GLMapPlatformBridge bridge;
};

// Tiles of one level, each new to the cache: the view moves on by its width every round.
void BM_TilesRenderedAndUploaded(benchmark::State& state) {
  Fixture f(false);
  if (!f.context) return state.SkipWithError("no OpenGL ES context");
  const int level = static_cast<int>(state.range(0));
  int64_t tiles = 0;
  int round = 0;
  for (auto _ : state) {
    const GLMapTileRequest request = viewRequest(level, f.world.centre, 1024, 1024, (round++ % 6 - 3) * 1024);
    state.PauseTiming();
    f.manager.resetContext();
    state.ResumeTiming();
    f.manager.appendRequest(request);
    f.manager.texturesStep();
    tiles += request.count;
  }
  state.counters["tiles/s"] = benchmark::Counter(static_cast<double>(tiles), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TilesRenderedAndUploaded)->Arg(15)->Arg(17)->ArgName("level")->Unit(benchmark::kMillisecond);

// From an empty cache to every tile of the view on a 2× screen (320 × 568 points, 512-pixel tiles).
void BM_EmptyCacheToViewReady(benchmark::State& state) {
  Fixture f(true);
  if (!f.context) return state.SkipWithError("no OpenGL ES context");
  const int level = static_cast<int>(state.range(0));
  const GLMapTileRequest request = viewRequest(level, f.world.centre, 320, 568);
  for (auto _ : state) {
    state.PauseTiming();
    f.manager.resetContext();
    f.manager.clearRendererCache();  // the blocks too: a cold start
    state.ResumeTiming();
    while (!f.manager.allTilesReady(request)) {
      f.manager.appendRequest(request);
      f.manager.texturesStep();
    }
  }
  state.counters["tiles"] = request.count;
}
BENCHMARK(BM_EmptyCacheToViewReady)->Arg(15)->Arg(17)->ArgName("level")->Unit(benchmark::kMillisecond);

// Label textures of a view: placed once, then drawn and uploaded from an empty label cache.
void BM_LabelBitmaps(benchmark::State& state) {
  Fixture f(true);
  if (!f.context) return state.SkipWithError("no OpenGL ES context");
  f.world.level = 16;
  const int shift = 20 - 16;
  const BlockMapPoint c = f.world.centre;
  const MapRect mapRect{c.x - (160 << shift), c.y - (284 << shift), c.x + (160 << shift), c.y + (284 << shift)};
  std::vector<GLMapLabel> labels(256);
  int64_t made = 0;
  for (auto _ : state) {
    state.PauseTiming();
    f.manager.setMapMode(GLMapTileManager::RendererStandard);  // empties the label textures
    int count = 256;
    f.manager.queryLabels(16, 0, mapRect, {0, 0, 320, 568}, labels.data(), &count);
    state.ResumeTiming();
    for (int step = 0; step < 30; ++step) {
      if (!f.manager.texturesStep()) break;
    }
    state.PauseTiming();
    count = 256;
    f.manager.queryLabels(16, 0, mapRect, {0, 0, 320, 568}, labels.data(), &count);
    for (int i = 0; i < count; ++i) made += labels[static_cast<size_t>(i)].width > 0 ? 1 : 0;
    state.ResumeTiming();
  }
  state.counters["labels/s"] = benchmark::Counter(static_cast<double>(made), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LabelBitmaps)->Unit(benchmark::kMillisecond);

}  // namespace
