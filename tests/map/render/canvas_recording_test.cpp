// The canvas recording: a tile's recorded calls played again give the same pixels, and Cairo,
// playing them too (the tile benchmark's yardstick), draws closely the same picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "map/render/canvas_recording.hpp"
#include "map/render/map_render.hpp"
#include "map/render/pixel_ops.hpp"
#include "map/render/rgba_image.hpp"
#include "map/render/tile_cover.hpp"
#include "tests/map/render/render_test_support.hpp"
#include "tools/canvas_replay/cairo_canvas_replay.hpp"
#include "tools/canvas_replay/tile_recording.hpp"

namespace {

struct ReplayCity {
  MapRenderer* renderer = nullptr;
  ReplayCity() {
    const std::string root = sourceDirectory() + "/resources/map/";
    MapRenderCreate(root.c_str(), 256, 256, &renderer, 1, 1.0f, 1, nullptr, nullptr);
  }
  ~ReplayCity() { MapRenderDestroy(renderer); }
  ReplayCity(const ReplayCity&) = delete;
  ReplayCity& operator=(const ReplayCity&) = delete;

  // The tile at the city's centre.
  std::pair<int, int> centreTile(int level) const {
    const MapRect r = MapRenderMapConfig(renderer)->cities.at(0).rect;
    int column = 0, row = 0;
    tileAt(renderer, (r.minX + r.maxX) / 2, (r.minY + r.maxY) / 2, level, column, row);
    return {column, row};
  }

  // The 7 x 7 tiles spread evenly over the city.
  std::vector<std::pair<int, int>> spreadTiles(int level) const {
    const TileRange range = tilesCovering(renderer, MapRenderMapConfig(renderer)->cities.at(0).rect, level);
    std::vector<std::pair<int, int>> tiles;
    for (int j = 0; j < 7; ++j) {
      for (int i = 0; i < 7; ++i) {
        tiles.emplace_back(range.firstColumn + (range.columns() - 1) * i / 6, range.firstRow + (range.rows() - 1) * j / 6);
      }
    }
    return tiles;
  }
};

bool replayHasKind(const CanvasRecording& recording, CanvasCall::Kind kind) {
  for (const CanvasCall& call : recording.calls()) {
    if (call.kind == kind) return true;
  }
  return false;
}

}  // namespace

TEST(CanvasRecordingTest, RecordedTileCallsReplayToTheSamePixels) {
  ReplayCity city;
  ASSERT_NE(city.renderer, nullptr);
  for (int level = 10; level <= 19; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    const auto [column, row] = city.centreTile(level);
    auto drawn = RasterCanvas::create(nullptr, ZGPixelType565, 256, 256);
    CanvasRecording recording;
    recordTileCalls(city.renderer, *drawn, column, row, level, recording);
    ASSERT_FALSE(recording.empty());
    EXPECT_TRUE(replayHasKind(recording, CanvasCall::FillAll));
    auto replayed = RasterCanvas::create(nullptr, ZGPixelType565, 256, 256);
    replayed->fillAll(0xFF00FF00);  // anything the replay leaves alone shows
    recording.replay(*replayed);
    EXPECT_EQ(std::memcmp(drawn->bitmap().pixels, replayed->bitmap().pixels, drawn->bitmap().stride() * 256), 0);
  }
}

// Cairo draws strokes with its own stroker and coverage, so edges differ by a step or two of
// RGB565; a call drawn wrongly or missed (a lost road, a dash pattern, an icon) would differ far.
TEST(CanvasRecordingTest, CairoDrawsTheRecordedTilesClosely) {
  ReplayCity city;
  ASSERT_NE(city.renderer, nullptr);
  for (int level = 10; level <= 19; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    // The tile of the city showing most (the centre is empty at the closest levels).
    auto canvas = RasterCanvas::create(nullptr, ZGPixelType565, 256, 256);
    CanvasRecording recording, busiest;
    int mostShown = -1;
    for (const auto& [column, row] : city.spreadTiles(level)) {
      recordTileCalls(city.renderer, *canvas, column, row, level, recording);
      int shown = 0;
      for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) shown += canvas->colorAt(x, y) != canvas->colorAt(0, 0);
      }
      if (shown > mostShown) {
        mostShown = shown;
        std::swap(recording, busiest);
      }
    }
    busiest.replay(*canvas);
    CairoCanvasReplay cairo(256, 256, true);
    cairo.replay(busiest);
    RgbaImage theirs{256, 256, std::vector<uint8_t>(256 * 256 * 4)};
    int different = 0, far = 0, background = 0;
    const uint32_t backgroundColor = canvas->colorAt(0, 0);
    for (int y = 0; y < 256; ++y) {
      for (int x = 0; x < 256; ++x) {
        const uint32_t ours = canvas->colorAt(x, y), cairoPixel = cairo.colorAt(x, y);
        std::memcpy(&theirs.pixels[static_cast<size_t>(y * 256 + x) * 4], &cairoPixel, 4);
        int worst = 0;
        for (int shift = 0; shift < 24; shift += 8) {
          worst = std::max(worst, std::abs(static_cast<int>(ours >> shift & 0xFF) - static_cast<int>(cairoPixel >> shift & 0xFF)));
        }
        different += worst > 8;
        far += worst > 48;
        background += ours == backgroundColor;
      }
    }
    EXPECT_LT(background, 65536 * 9 / 10) << "the tile shows too little to compare";
    EXPECT_LE(different, 65536 * 25 / 1000);
    EXPECT_LE(far, 100);
    if (HasFailure() || std::getenv("VURN_KEEP_REPLAY_PICTURES")) {
      std::filesystem::create_directories("render_failures");
      const std::string name = "render_failures/replay_" + std::to_string(level);
      writePng(name + "_canvas.png", canvasToRgba(*canvas));
      writePng(name + "_cairo.png", theirs);
    }
  }
}
