// The main map screen as the application brings it up, on a real OpenGL ES context (Mesa's
// llvmpipe here), over the sample city on a 320 × 568-point screen at 2×, in a fresh sandbox:
// - BM_LaunchToFirstMainScreenFrame: from the application's launch (delegate, managers, root
//   controller, main screen, archive, reachability, statistics) to the first map frame the main
//   screen's display link draws (goal: 500 ms from process start, of which the map's first frame
//   300 ms; the process's own start before main() is not in this figure);
// - BM_IdleMainScreenFrame: one frame of the main screen's loop while nothing changes, timed in
//   CPU time of the main thread (goal: 2 ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include "app/shell/ri_zar_app_delegate.hpp"
#include "app/shell/startup_archive.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/sandbox.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/screen.hpp"

namespace {

const std::string kRoot = std::string(VURN_SOURCE_DIR) + "/resources/map/";

double seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One sandbox for the process (the file locations are fixed at their first use); each launch
// starts with empty settings and no archive.
struct FreshSandbox {
  FreshSandbox() {
    static const std::filesystem::path root = [] {
      auto folder = std::filesystem::temp_directory_path() / ("vurn-main-bench-" + std::to_string(::getpid()));
      std::filesystem::create_directories(folder);
      platform::Sandbox::setRoot(folder);
      std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                        ("vurn-main-bench-" + std::to_string(::getpid())),
                                    ignored);
      });
      return folder;
    }();
    platform::UserDefaults::resetStandardForTesting();
    std::error_code ignored;
    std::filesystem::remove(startupArchivePath(), ignored);
  }
  ~FreshSandbox() { platform::UserDefaults::resetStandardForTesting(); }
};

std::shared_ptr<RIZarAppDelegate> launch() {
  platform::Screen::mainScreen().setBounds({0, 0, 320, 568});
  platform::Screen::mainScreen().setScale(2);
  auto& application = platform::Application::sharedApplication();
  application.resetForTesting();
  auto delegate = std::make_shared<RIZarAppDelegate>(kRoot);
  application.setDelegate(delegate);
  application.launch();
  return delegate;
}

void end(const std::shared_ptr<RIZarAppDelegate>& delegate) {
  auto& application = platform::Application::sharedApplication();
  application.terminate();
  if (delegate->baseViewController()) delegate->baseViewController()->stopAnimationTimer();
  application.setDelegate(nullptr);
  application.resetForTesting();
}

void BM_LaunchToFirstMainScreenFrame(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    FreshSandbox sandbox;
    state.ResumeTiming();
    const double start = seconds();
    auto delegate = launch();
    GVMapView* map = delegate->baseViewController()->mapView();
    if (!map) {
      state.SkipWithError("no OpenGL ES context");
      return;
    }
    platform::RunLoop::main().runUntil([&] { return map->framesDrawn() > 0; }, 5);
    state.SetIterationTime(seconds() - start);
    state.PauseTiming();
    end(delegate);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LaunchToFirstMainScreenFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_IdleMainScreenFrame(benchmark::State& state) {
  FreshSandbox sandbox;
  auto delegate = launch();
  BaseViewController* screen = delegate->baseViewController();
  GVMapView* map = screen->mapView();
  if (!map) {
    state.SkipWithError("no OpenGL ES context");
    return;
  }
  // Settled: every tile of the view in, the first fix taken, the animations over.
  platform::RunLoop::main().runUntil(
      [&] { return map->framesDrawn() > 0 && GLMapRequestVisibleTiles(map->engine()) == 1; }, 20);
  platform::RunLoop::main().runFor(2.0);
  screen->stopAnimationTimer();
  double t = platform::Clock::current()->monotonicTime();
  const int drawnBefore = map->framesDrawn();
  for (auto _ : state) {
    t += 1.0 / 60;
    screen->animationLoop(t);
  }
  state.counters["frames_drawn"] = map->framesDrawn() - drawnBefore;
  end(delegate);
}
BENCHMARK(BM_IdleMainScreenFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
