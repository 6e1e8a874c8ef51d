// Software tiles against Cairo on the same geometry. The canvas calls of drawing a level's tiles
// (the 25 around the sample city's centre and the 49 spread over it) are recorded once; each round
// then replays all of them on the tile canvas and with Cairo into an RGB565 image surface of the
// same size, in alternating order. Counters: milliseconds per tile (medians of the rounds) for the
// canvas, for Cairo with its default antialiasing and with its fast one, and the ratios
// canvas / Cairo. The goal is a ratio of at most 0.5 at every level.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "bench/support/sample_city_tiles.hpp"
#include "tools/canvas_replay/cairo_canvas_replay.hpp"
#include "tools/canvas_replay/tile_recording.hpp"

namespace {

double medianOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

template <typename Draw>
double millisecondsPerTile(const std::vector<CanvasRecording>& recordings, Draw draw) {
  const auto start = std::chrono::steady_clock::now();
  for (const CanvasRecording& recording : recordings) draw(recording);
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(end - start).count() / static_cast<double>(recordings.size());
}

void BM_TileVersusCairo(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  MapRenderer* renderer = benchsupport::sampleCityRenderer();
  auto tiles = benchsupport::sampleCityTiles(renderer, level, false);
  const auto spread = benchsupport::sampleCityTiles(renderer, level, true);
  tiles.insert(tiles.end(), spread.begin(), spread.end());
  auto canvas = RasterCanvas::create(nullptr, ZGPixelType565, 256, 256);
  std::vector<CanvasRecording> recordings(tiles.size());
  for (size_t i = 0; i < tiles.size(); ++i) {
    recordTileCalls(renderer, *canvas, tiles[i].first, tiles[i].second, level, recordings[i]);
  }
  CairoCanvasReplay cairo(256, 256, true), cairoFast(256, 256, true, true);
  auto ours = [&](const CanvasRecording& r) { r.replay(*canvas); };
  auto theirs = [&](const CanvasRecording& r) { cairo.replay(r); cairo.flush(); };
  auto theirsFast = [&](const CanvasRecording& r) { cairoFast.replay(r); cairoFast.flush(); };
  // Warm-up: buffers, caches and Cairo's converted icon atlas.
  millisecondsPerTile(recordings, ours);
  millisecondsPerTile(recordings, theirs);
  millisecondsPerTile(recordings, theirsFast);

  std::vector<double> oursMs, cairoMs, cairoFastMs;
  bool oursFirst = true;
  for (auto _ : state) {
    if (oursFirst) oursMs.push_back(millisecondsPerTile(recordings, ours));
    cairoMs.push_back(millisecondsPerTile(recordings, theirs));
    cairoFastMs.push_back(millisecondsPerTile(recordings, theirsFast));
    if (!oursFirst) oursMs.push_back(millisecondsPerTile(recordings, ours));
    oursFirst = !oursFirst;
    state.SetIterationTime(oursMs.back() / 1000.0);
  }
  const double oursMedian = medianOf(oursMs), cairoMedian = medianOf(cairoMs), fastMedian = medianOf(cairoFastMs);
  size_t calls = 0;
  for (const CanvasRecording& r : recordings) calls += r.calls().size();
  state.counters["tiles"] = static_cast<double>(recordings.size());
  state.counters["calls_per_tile"] = static_cast<double>(calls) / static_cast<double>(recordings.size());
  state.counters["ours_ms"] = oursMedian;
  state.counters["cairo_ms"] = cairoMedian;
  state.counters["cairo_fast_ms"] = fastMedian;
  state.counters["ratio"] = oursMedian / cairoMedian;
  state.counters["ratio_fast"] = oursMedian / fastMedian;
}
// Twenty rounds a level: each round replays every tile three times.
BENCHMARK(BM_TileVersusCairo)
    ->DenseRange(10, 19)
    ->ArgName("level")
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
