// The panorama view's frame on llvmpipe at 640 x 1136 (a 320 x 568-point screen at 2x) against
// the local service in-process on 127.0.0.1: one display-link step of QStreetView (device motion,
// the task exchange, the engine's draw into the view's framebuffer and its presentation into the
// layer) with a redraw asked for, as while the panorama turns under a finger; p50 and p99, and the
// triangles, draw calls and texture uploads of a frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "bench/support/gl_call_counter.hpp"
#include "bench/support/in_process_service.hpp"
#include "core/server_addresses.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/sandbox.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/gl/gles.hpp"
#include "platform/ui/screen.hpp"
#include "platform/ui/window.hpp"
#include "streetview/view/q_street_view.hpp"

namespace {

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())))];
}

void BM_PanoramaViewFrame(benchmark::State& state) {
  if (!platform::GLContext::isAvailable()) {
    state.SkipWithError("no OpenGL ES context");
    return;
  }
  auto clock = std::make_shared<platform::ManualClock>();
  platform::Clock::setCurrent(clock);
  platform::Screen::mainScreen().setBounds({0, 0, 320, 568});
  platform::Screen::mainScreen().setScale(2);
  const std::string base = benchsupport::sharedService().base();
  for (auto key : {kStreetViewTileServerSetting, kStreetViewInfoServerSetting, kStreetViewImageServerSetting}) {
    platform::Settings::shared().setOverrideForTesting(key, platform::Value(base));
  }
  std::error_code error;
  std::filesystem::remove_all(platform::Sandbox::cachesDirectory() / "streetview_cache", error);
  {
    auto window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 568));
    window->makeKeyAndVisible();
    auto view = QStreetView::create({0, 0, 320, 568});
    if (!view) {
      state.SkipWithError("no panorama view");
      return;
    }
    window->addSubview(view);
    window->layoutIfNeeded();
    view->startStreetBySvid("0100HF0004");
    // Until the full-resolution tiles are in: frames of clock time, real time for the loads.
    for (int i = 0; i < 3000; ++i) {
      platform::RunLoop::main().runFor(1.0 / 60);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
      const BackgroundThread* requests = view->backgroundThread();
      if (i > 120 && view->world()->TaskCount() == 0 && (!requests || requests->taskCount() == 0)) break;
    }
    std::vector<double> milliseconds;
    const benchsupport::GLCallCounts before = benchsupport::glCallCounts();
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      view->offsetAngle(0, 0.5);
      view->handleDrawView();
      view->animationLoop();
      glFinish();
      milliseconds.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    const benchsupport::GLCallCounts after = benchsupport::glCallCounts();
    if (!milliseconds.empty()) {
      const auto frames = static_cast<double>(milliseconds.size());
      state.counters["p50_ms"] = percentile(milliseconds, 0.50);
      state.counters["p99_ms"] = percentile(milliseconds, 0.99);
      state.counters["triangles"] = static_cast<double>(after.triangles - before.triangles) / frames;
      state.counters["draw_calls"] = static_cast<double>(after.drawCalls - before.drawCalls) / frames;
      state.counters["uploads"] = static_cast<double>(after.textureUploads - before.textureUploads) / frames;
    }
    state.counters["frames_drawn"] = view->framesDrawn();
    view->removeFromSuperview();
  }
  platform::Settings::shared().clearOverridesForTesting();
  platform::RunLoop::main().runUntilIdle();
  platform::Clock::setCurrent(nullptr);
}
BENCHMARK(BM_PanoramaViewFrame)->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace
