// The panorama engine on llvmpipe at 640 x 1136 (a 2x phone screen) against the local service
// in-process on 127.0.0.1: the time of a full frame (panorama tiles, arrows, road strips and
// names, ten markers) with its 50th and 99th percentiles, and the time from a start to the
// first frame that shows the visible tiles at full resolution, with a cold disk cache.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/gl/gles.hpp"
#include "bench/support/in_process_service.hpp"
#include "streetview/engine/poi_overlay.hpp"
#include "tools/streetview_headless/sv_headless_driver.hpp"

namespace {

benchsupport::InProcessService& localService() { return benchsupport::sharedService(); }

SVHeadlessOptions phoneOptions(const std::filesystem::path& cache) {
  std::filesystem::remove_all(cache);
  std::filesystem::create_directories(cache);
  SVHeadlessOptions options;
  options.serviceBase = localService().base();
  options.cacheDirectory = cache.string() + "/";
  options.width = 640;
  options.height = 1136;
  options.retina = true;
  return options;
}

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())))];
}

void BM_FullPanoramaFrame(benchmark::State& state) {
  const auto cache = std::filesystem::temp_directory_path() / "streetview_bench_frame";
  std::string error;
  auto driver = SVHeadlessDriver::create(phoneOptions(cache), &error);
  if (!driver) {
    state.SkipWithError(error.c_str());
    return;
  }
  driver->start("0100HF0004");
  driver->settle();
  driver->look(5, 90);  // along the street: arrows, strips and names in view
  std::vector<uint8_t> pixels(48 * 48 * 4, 220);
  for (int i = 0; i < 10; ++i) {
    SVMarkerRecord marker;
    marker.x = 13053260 + 30 + 8 * i;
    marker.y = 3745392 + (i % 2 ? 12 : -12);
    marker.height = 3;
    marker.pixels = pixels.data();
    marker.pixelBytes = static_cast<int32_t>(pixels.size());
    marker.imageWidth = marker.imageHeight = 48;
    marker.kind = 1;
    marker.tag = i + 1;
    SVWorldAddPoiOverlayItem(driver->world(), &marker, 0, 1);
  }
  driver->settle();
  std::vector<double> milliseconds;
  float direction = 1;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    SVWorldDrag(driver->world(), direction, 0);  // a picture that changed, as while looking around
    driver->stepFrame();
    glFinish();
    const double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    milliseconds.push_back(elapsed);
    state.SetIterationTime(elapsed / 1000);
    direction = -direction;
  }
  state.counters["p50_ms"] = percentile(milliseconds, 0.5);
  state.counters["p99_ms"] = percentile(milliseconds, 0.99);
  driver.reset();
  std::filesystem::remove_all(cache);
}
BENCHMARK(BM_FullPanoramaFrame)->UseManualTime()->Iterations(600)->Unit(benchmark::kMillisecond);

void BM_StartToFirstFullResolutionFrame(benchmark::State& state) {
  const auto cache = std::filesystem::temp_directory_path() / "streetview_bench_start";
  std::vector<double> milliseconds;
  for (auto _ : state) {
    std::string error;
    auto driver = SVHeadlessDriver::create(phoneOptions(cache), &error);
    if (!driver) {
      state.SkipWithError(error.c_str());
      return;
    }
    const auto started = std::chrono::steady_clock::now();
    driver->start("0100HF0004");
    // Frames run back to back, not at the display's pace: the figure is the engine's and the
    // service's own time up to the first quiet frame after the visible tiles arrived. On a
    // display the one-second drop animation runs meanwhile and hides most of it.
    driver->settle();
    glFinish();
    const double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    milliseconds.push_back(elapsed);
    state.SetIterationTime(elapsed / 1000);
  }
  state.counters["p50_ms"] = percentile(milliseconds, 0.5);
  state.counters["worst_ms"] = percentile(milliseconds, 1.0);
  std::filesystem::remove_all(cache);
}
BENCHMARK(BM_StartToFirstFullResolutionFrame)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
