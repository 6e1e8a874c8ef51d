// Tessellating a 10,000-point route (goal: 2 ms, nothing allocated per frame once built) and hit
// testing a tap against 1,000 overlay items (goal: 50 µs). No GL: the triangles go to a sink that
// only counts them, and the world's viewport and icons are stand-ins.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "map/engine/gl_map_annotation_item.hpp"
#include "map/engine/gl_map_overlay_manager.hpp"
#include "map/engine/gl_map_world.hpp"
#include "map/engine/vertex_array_holder.hpp"
#include "tests/map/engine/world_test_support.hpp"

namespace {

void BM_Tessellate10000Points(benchmark::State& state) {
  std::vector<Point> points;
  std::vector<Color> colours;
  for (int i = 0; i < 10000; ++i) {
    points.push_back({i * 40.0, 300.0 * std::sin(i * 0.05)});
    colours.push_back(i < 5000 ? Color{0, 1, 0, 1} : Color{1, 0, 0, 1});
  }
  PolylineOptions options;
  size_t triangles = 0;
  const vertex_array_holder::Sink sink = [&](const vertex_array_holder& batch) { triangles += batch.count() / 3; };
  for (auto _ : state) {
    triangles = 0;
    tessellate(points.data(), colours.data(), 20.0, static_cast<int>(points.size()), options, 1, true, false, sink);
    benchmark::DoNotOptimize(triangles);
  }
  state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_Tessellate10000Points)->Unit(benchmark::kMicrosecond);

// Viewport writes and texture deletions go nowhere, as in the world tests.
using worldtest::NullDeleter;
using worldtest::NullViewportGL;

ZGBitmap* loadImage(void*, const char*, int) { return ZGBitmap::create(nullptr, ZGPixelType32, 30, 40).release(); }

void BM_HitTest1000Items(benchmark::State& state) {
  NullViewportGL graphics;
  NullDeleter deleter;
  GLMapWorld world(GLMapWorldSettings{}, deleter, graphics);
  world.setIconTextureMaker([](const ZGBitmap& b, bool, int32_t* w, int32_t* h) {
    *w = b.width;
    *h = b.height;
    return 1u;
  });
  GLMapPlatformCallbacks callbacks;
  callbacks.loadImage = loadImage;
  world.setPlatformCallbacks(callbacks);
  GLMapSetViewport(world, 0, 0, 640, 1136, nullptr);
  world.setValueForKey("scale", GLMapValue::ofFloat(1.0f / 16));
  std::vector<GLMapAnnotationItem> items(1000);
  for (int i = 0; i < 1000; ++i) {
    items[i].point = {world.center().x + (i % 40 - 20) * 400, world.center().y + (i / 40 - 12) * 700};
    std::snprintf(items[i].imageName, sizeof(items[i].imageName), "pin.png");
  }
  world.overlays().addOverlay(5, items.data(), 1000);
  float x = 0;
  for (auto _ : state) {
    GLMapTappedElement element;
    world.overlays().hitTest(320 + x, 568, element);
    x = x > 40 ? 0 : x + 1;
    benchmark::DoNotOptimize(element);
  }
}
BENCHMARK(BM_HitTest1000Items)->Unit(benchmark::kMicrosecond);

}  // namespace
