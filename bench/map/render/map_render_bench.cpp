// Tile renderer figures: milliseconds per 256 x 256 tile of the sample city (median over the
// tiles around the centre), allocations per tile once warm, fill and line throughput, and label
// placement time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "bench/support/sample_city_tiles.hpp"
#include "map/render/label_placer.hpp"
#include "map/render/map_render.hpp"
#include "map/render/tile_cover.hpp"

namespace {
// Counts calls to the replaced allocation function from every thread of the process. Relaxed order
// is enough because only differences of the total are used and no other data is published through
// it.
std::atomic<long> allocations{0};
}

// Replaces the global allocator for the whole binary, and the default array form reaches it too. A
// request for 0 bytes asks malloc for 1, since malloc(0) may return null and would be mistaken for
// exhaustion.
void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Both forms must release with free, because the memory came from malloc above.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Draws the tiles of one set in rotation, on a warmed renderer and a single reused canvas, and
// keeps one time per iteration so that percentiles can be given beside the mean.
void BM_TileRender(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  MapRenderer* renderer = benchsupport::sampleCityRenderer();
  const std::vector<std::pair<int, int>> tiles = benchsupport::sampleCityTiles(renderer, level, state.range(1) != 0);
  auto canvas = RasterCanvas::create(nullptr, ZGPixelType565, 256, 256);
  // Warm-up: every tile once, so that caches and buffers reach their size.
  for (const auto& [column, row] : tiles) {
    MapRenderSetTile(renderer, column, row, level);
    MapRenderDrawTile(renderer, canvas.get(), nullptr);
  }
  std::vector<double> milliseconds;
  long allocated = 0;
  size_t index = 0;
  for (auto _ : state) {
    const auto [column, row] = tiles[index++ % tiles.size()];
    // The count is read outside the timed span, and the difference is taken before push_back, so
    // growth of the sample vector is not charged to the tile.
    const long before = allocations.load();
    const auto start = std::chrono::steady_clock::now();
    MapRenderSetTile(renderer, column, row, level);
    bool centreEmpty = false;
    MapRenderDrawTile(renderer, canvas.get(), &centreEmpty);
    const auto end = std::chrono::steady_clock::now();
    allocated += allocations.load() - before;
    milliseconds.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::sort(milliseconds.begin(), milliseconds.end());
  // Indices into the sorted times: with 200 samples the median is element 100 and p90 element 180.
  // Integer division keeps both below the size.
  state.counters["p50_ms"] = milliseconds[milliseconds.size() / 2];
  state.counters["p90_ms"] = milliseconds[milliseconds.size() * 9 / 10];
  state.counters["max_ms"] = milliseconds.back();
  state.counters["allocs_per_tile"] = static_cast<double>(allocated) / static_cast<double>(milliseconds.size());
}
BENCHMARK(BM_TileRender)
    ->ArgsProduct({{10, 14, 17, 19}, {0, 1}})
    ->ArgNames({"level", "spread"})
    ->Unit(benchmark::kMillisecond);

void BM_LargeFill(benchmark::State& state) {
  auto canvas = RasterCanvas::create(nullptr, ZGPixelType565, 1024, 1024);
  // A large irregular polygon covering most of the canvas.
  std::vector<CanvasPoint> polygon;
  // The radius swings between 450 and 510 around (512, 512), so vertices stay within 2 to 1022 and
  // the fill is not cut by the canvas edge.
  for (int i = 0; i < 64; ++i) {
    const double a = i * 2 * 3.14159265 / 64;
    const double r = 480 + 30 * std::sin(a * 7);
    polygon.push_back({static_cast<int32_t>(512 + r * std::cos(a)), static_cast<int32_t>(512 + r * std::sin(a))});
  }
  canvas->setFillColor(0xFF80C0E0);
  for (auto _ : state) {
    canvas->fillPolygon(polygon);
    benchmark::ClobberMemory();
  }
  // About pi r^2 pixels each fill.
  state.counters["Mpixels_per_s"] = benchmark::Counter(3.14159 * 480 * 480 / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LargeFill)->Unit(benchmark::kMicrosecond);

void BM_AntialiasedSegments(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  auto canvas = RasterCanvas::create(nullptr, ZGPixelType565, 512, 512);
  std::mt19937 random(1);
  // Ends lie up to 20 pixels from their starts, so they can fall between -20 and 531, beyond the
  // 512-pixel canvas. The fixed seed repeats the same segments for each width.
  std::uniform_int_distribution<int> coordinate(0, 511), delta(-20, 20);
  std::vector<std::array<int, 4>> segments(4096);
  for (auto& s : segments) {
    s[0] = coordinate(random);
    s[1] = coordinate(random);
    s[2] = s[0] + delta(random);
    s[3] = s[1] + delta(random);
  }
  canvas->setPen(0xFF3070E0, width);
  size_t i = 0;
  for (auto _ : state) {
    const auto& s = segments[i++ % segments.size()];
    canvas->drawSegment(s[0], s[1], s[2], s[3], CanvasRoundEnd);
  }
  state.counters["segments_per_s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AntialiasedSegments)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(12);

// Passes the map position through as the screen position. It converts one point and ignores the
// last argument.
void noProjection(void*, const BlockMapPoint* map, CanvasPoint* screen, int) { *screen = {map->x, map->y}; }

void BM_LabelPlacement(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::mt19937 random(7);
  std::uniform_int_distribution<int> coordinate(0, 2047), style(0, 9), angle(0, 255);
  std::vector<LabelRecordRef> labels;
  for (int i = 0; i < count; ++i) {
    auto label = std::make_shared<LabelRecord>();
    label->position = {coordinate(random), coordinate(random)};
    label->fontSize = 12;
    label->nameLength = static_cast<uint8_t>(2 + i % 6);
    label->lineBreak = label->nameLength;
    // Two to seven copies of one ideograph. The largest i, 19999, gives 0x9C1F, which still fits
    // 16 bits.
    label->name.assign(label->nameLength, static_cast<uint16_t>(0x4E00 + i));
    label->priority = static_cast<uint32_t>(random());
    // About three labels in ten become road names with an angle; the others store a fresh draw
    // from 0 to 9 in the same field.
    if (style(random) < 3) {
      label->kind = LabelRecord::KindRoadName;
      label->angleOrIcon = static_cast<uint16_t>(angle(random));
    } else {
      label->angleOrIcon = static_cast<uint16_t>(style(random));
    }
    labels.push_back(std::move(label));
  }
  // Declared outside the loop so that shown can carry over between passes when repeat is 1.
  CLabelPlacer placer;
  PtrList<LabelRecordRef> candidates, shown;
  for (auto _ : state) {
    // Refilling is untimed.
    state.PauseTiming();
    candidates.clear();
    for (const auto& l : labels) candidates.append(l);
    if (!state.range(1)) shown.clear();  // otherwise the labels of the last pass hold their places
    state.ResumeTiming();
    placer.Place(candidates, 15, 0, {0, 0, 2047, 2047}, 1.0f, 2, &noProjection, nullptr, shown);
  }
  state.counters["shown"] = static_cast<double>(shown.count());
  // Gives the complexity fit its N.
  state.SetComplexityN(count);
}
// Placement should grow linearly with the candidates (the fitted complexity says whether it does).
BENCHMARK(BM_LabelPlacement)
    ->ArgsProduct({{1000, 2000, 5000, 10000, 20000}, {0}})
    ->ArgNames({"candidates", "repeat"})
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
// Registered apart, so the repeat runs stay out of the fit.
BENCHMARK(BM_LabelPlacement)->ArgsProduct({{1000, 5000}, {1}})->ArgNames({"candidates", "repeat"})->Unit(benchmark::kMillisecond);

}  // namespace
