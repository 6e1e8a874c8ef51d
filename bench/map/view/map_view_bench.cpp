// The map view as the main screen drives it, on a real OpenGL ES context (Mesa's llvmpipe here),
// over the sample city in a 320 × 568-point view at 2× (640 × 1136 pixels):
// - BM_FirstMapFrame: from a new view (engine, context, empty caches) to its first frame drawn
//   after setFirstDrawing, the textures thread working alongside (goal: 300 ms);
// - BM_PinchPanSession: 300 display-link calls that pinch and pan the map (one engine change a
//   frame), timed per frame; p50 and p99 frame times, the frames still missing a tile, and the
//   triangles, draw calls and texture uploads of a frame are reported as counters (goal: p99
//   16.7 ms);
// - BM_PacedPinchPanSession: the same session paced at 60 frames a second of the real clock, each
//   frame timed as the main loop feels it: the display-link call with its present, and no wait
//   for the frame to be rasterised beyond what the present itself makes (goal: p99 16.7 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "bench/support/gl_call_counter.hpp"
#include "core/coordinate_transformer.hpp"
#include "map/engine/gl_map_world.hpp"
#include "map/view/gv_map_view.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/gl/gles.hpp"
#include "platform/ui/screen.hpp"

namespace {

const std::string kRoot = std::string(VURN_SOURCE_DIR) + "/resources/map/";
const _ZGMapPoint kCentre = CoordinateTransformer::coordinateToClientPoint({117.283, 31.861});

std::shared_ptr<GVMapView> makeView() {
  platform::Screen::mainScreen().setScale(2);
  auto view = GVMapView::create({0, 0, 320, 568}, nullptr, kRoot);
  if (!view) return nullptr;
  view->setCenterCoordinate(kCentre, 15, false, true);
  view->layoutSubviews();
  return view;
}

double seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void BM_FirstMapFrame(benchmark::State& state) {
  for (auto _ : state) {
    const double start = seconds();
    auto view = makeView();
    if (!view) {
      state.SkipWithError("no OpenGL ES context");
      return;
    }
    view->setFirstDrawing(true);
    double t = platform::Clock::current()->monotonicTime();
    while (view->framesDrawn() == 0 && seconds() - start < 5) {
      view->animationLoop(t, true);
      if (view->framesDrawn() == 0) std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    state.SetIterationTime(seconds() - start);
    state.PauseTiming();
    view.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstMapFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// One frame's change of the pinch-and-pan session: pinch out over the first half, back over the
// second, panning a little every frame.
void pinchPanStep(GVMapView& view, int frame) {
  const float factor = frame < 150 ? 1.004f : 1 / 1.004f;
  GLMapPinch(view.engine(), 160, 284, factor);
  GLMapMoveBy(view.engine(), 1.5f, 0.8f, 0);
  view.setNeedsDisplayGL();
}

void reportFrameTimes(benchmark::State& state, std::vector<double> frames) {
  std::sort(frames.begin(), frames.end());
  state.counters["p50_ms"] = frames[frames.size() / 2] * 1000;
  state.counters["p99_ms"] = frames[frames.size() * 99 / 100] * 1000;
}

void BM_PinchPanSession(benchmark::State& state) {
  auto view = makeView();
  if (!view) {
    state.SkipWithError("no OpenGL ES context");
    return;
  }
  std::vector<double> frames;
  int missing = 0;
  benchsupport::GLCallCounts before, after;
  for (auto _ : state) {
    before = benchsupport::glCallCounts();
    frames.clear();
    missing = 0;
    view->setCenterCoordinate(kCentre, 15, false, true);
    double t = platform::Clock::current()->monotonicTime();
    for (int i = 0; i < 300; ++i) {
      t += 1.0 / 60;
      pinchPanStep(*view, i);
      const double start = seconds();
      view->animationLoop(t, true);
      glFinish();
      frames.push_back(seconds() - start);
      if (GLMapRequestVisibleTiles(view->engine()) != 1) ++missing;
    }
    after = benchsupport::glCallCounts();
  }
  reportFrameTimes(state, frames);
  state.counters["frames_missing_tiles"] = missing;
  // Per frame of the last session: the tile textures made while panning count as uploads.
  const auto count = static_cast<double>(frames.size());
  state.counters["triangles"] = static_cast<double>(after.triangles - before.triangles) / count;
  state.counters["draw_calls"] = static_cast<double>(after.drawCalls - before.drawCalls) / count;
  state.counters["uploads"] = static_cast<double>(after.textureUploads - before.textureUploads) / count;
  GLMapTileRequest request;
  view->engine()->buildTileRequest(request, view->engine()->geometry().visibleRect());
  state.counters["tiles"] = request.count;
}
BENCHMARK(BM_PinchPanSession)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PacedPinchPanSession(benchmark::State& state) {
  auto view = makeView();
  if (!view) {
    state.SkipWithError("no OpenGL ES context");
    return;
  }
  std::vector<double> frames;
  for (auto _ : state) {
    frames.clear();
    view->setCenterCoordinate(kCentre, 15, false, true);
    const double first = seconds();
    for (int i = 0; i < 300; ++i) {
      const double due = first + i / 60.0;
      if (const double early = due - seconds(); early > 0) std::this_thread::sleep_for(std::chrono::duration<double>(early));
      pinchPanStep(*view, i);
      const double start = seconds();
      view->animationLoop(platform::Clock::current()->monotonicTime(), true);
      frames.push_back(seconds() - start);
    }
    glFinish();
  }
  reportFrameTimes(state, frames);
}
BENCHMARK(BM_PacedPinchPanSession)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
