/*
 * Paints aerial-looking tiles by recolouring what two map renderers draw. The constructor prepares
 * a ground renderer, reads from it the style colours to recognise, and looks for a style mode with
 * a transparent background for the overlay renderer. tileRgba() draws the tile with both under the
 * mutex, then works pixel by pixel without it: the nearest style colour picks the aerial colour,
 * hashes of the world position add texture, and the overlay's lines are blended on top. tileJpeg()
 * encodes that result.
 */
#include "service/aerial_tile_renderer.hpp"

#include <algorithm>
#include <cmath>

#include "map/render/map_render.hpp"
#include "map/render/raster_canvas.hpp"
#include "platform/graphics/image.hpp"

namespace {

constexpr int kStyleModes = 4;
constexpr uint16_t kBackgroundColorId = 255;
constexpr double kJpegQuality = 0.8;

// Style colour ids of the areas, and the aerial look each becomes.
struct AerialColor {
  uint16_t styleId;
  uint8_t r, g, b;
  int texture;
};
// Water has to stay the first entry: tileRgba() takes the front anchor as the colour of rivers
// drawn as lines.
constexpr AerialColor kAerialColors[] = {
    {1, 38, 62, 70, 0},       // water
    {2, 70, 96, 52, 1},       // parks
    {3, 44, 70, 38, 1},       // forest
    {4, 150, 146, 134, 2},    // squares
    {5, 118, 112, 100, 2},    // built-up land
    {252, 96, 92, 88, 2},     // building walls
    {253, 160, 156, 148, 2},  // roofs
    {255, 112, 108, 96, 2},   // unnamed land: the sample data are a city, so built-up
    {1024, 122, 116, 104, 2},
    {1025, 108, 118, 92, 1},  // campuses
    {1026, 140, 132, 124, 2},
    {1027, 132, 126, 114, 2},
    {1028, 140, 140, 136, 2},
};

// A fixed function of its arguments, so a pixel looks the same each time its tile is drawn. Each
// coordinate is multiplied by its own odd constant before the two are joined, which keeps (x, y)
// and (y, x) apart; the shifts then fold the high bits into the 32 that are returned.
uint32_t hashOf(int64_t x, int64_t y, uint32_t salt) {
  uint64_t h = static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(y) * 0xC2B2AE3D27D4EB4Full ^ salt;
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 32;
  return static_cast<uint32_t>(h);
}

// A value in [-amount, amount] from a hash.
int jitter(uint32_t hash, int amount) { return static_cast<int>(hash % static_cast<uint32_t>(2 * amount + 1)) - amount; }

uint8_t clampByte(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

// The shift is done before the mask. With colours stored as 0xAABBGGRR, shift 0 gives red, 8
// green, 16 blue and 24 alpha.
int channel(uint32_t color, int shift) { return static_cast<int>(color >> shift & 0xFF); }

// The caller owns the renderer and has to release it with MapRenderDestroy; null means that it
// could not be created.
MapRenderer* createRenderer(const std::string& dataRoot) {
  MapRenderer* renderer = nullptr;
  const int result = MapRenderCreate(dataRoot.c_str(), AerialTileRenderer::kTilePixels,
                                     AerialTileRenderer::kTilePixels, &renderer, 1, 1.0f, 1, nullptr, nullptr);
  if (result != 0) {
    MapRenderDestroy(renderer);
    return nullptr;
  }
  return renderer;
}

// Selecting the tile and drawing it are two calls on the same renderer, so the caller must hold
// the mutex across both.
void draw(MapRenderer* renderer, RasterCanvas& canvas, int level, int64_t column, int64_t row) {
  MapRenderSetTile(renderer, static_cast<int>(column), static_cast<int>(row), level);
  bool centreEmpty = false;
  MapRenderDrawTile(renderer, &canvas, &centreEmpty);
  // The data are complete, but gathering still lists blocks outside the city as missing: the
  // list is emptied after every tile so that it does not grow.
  uint16_t cities[8], levels[8];
  int32_t blocks[8];
  // Takes up to eight entries at a time until none is left; what the arrays receive is not used.
  while (MapRenderTakeMissingBlocks(renderer, 8, cities, levels, blocks) > 0) {
  }
}

}  // namespace

AerialTileRenderer::AerialTileRenderer(const std::string& dataRoot) {
  ground_ = createRenderer(dataRoot);
  // Without a ground renderer overlay_ stays null too, and ready() reports false.
  if (!ground_) return;
  readAnchors();
  // The overlay styles are the table whose background is transparent.
  overlay_ = createRenderer(dataRoot);
  // Tries modes 1 to 3 and returns at the first whose background has alpha 0, leaving the renderer
  // in that mode for all later tiles. Falling out of the loop means no such mode was found, and
  // tiles are then made from the ground alone.
  for (int mode = 1; overlay_ && mode < kStyleModes; ++mode) {
    MapRenderSetStyleMode(overlay_, mode);
    if ((MapRenderGetStyleColor(overlay_, kBackgroundColorId) >> 24) == 0) return;
  }
  MapRenderDestroy(overlay_);
  overlay_ = nullptr;
}

AerialTileRenderer::~AerialTileRenderer() {
  MapRenderDestroy(ground_);
  MapRenderDestroy(overlay_);
}

// The colours to recognise are asked of the loaded style table, so the ids in kAerialColors stay
// valid when the table's colours change. Needs ground_.
void AerialTileRenderer::readAnchors() {
  for (const AerialColor& color : kAerialColors) {
    anchors_.push_back({MapRenderGetStyleColor(ground_, color.styleId), color.r, color.g, color.b, color.texture});
  }
}

std::vector<uint8_t> AerialTileRenderer::tileRgba(int level, int64_t column, int64_t row) {
  constexpr int n = kTilePixels;
  // Filled with 255, so a caller without a ground renderer gets an opaque white tile.
  std::vector<uint8_t> rgba(static_cast<size_t>(n) * n * 4, 255);
  if (!ground_) return rgba;
  auto ground = RasterCanvas::create(nullptr, ZGPixelType32, n, n);
  auto overlay = RasterCanvas::create(nullptr, ZGPixelType32, n, n);
  {
    // Only the drawing needs the lock: the canvases are local, and anchors_ does not change after
    // construction.
    std::lock_guard lock(mutex_);
    draw(ground_, *ground, level, column, row);
    if (overlay_) draw(overlay_, *overlay, level, column, row);
  }
  const uint32_t salt = static_cast<uint32_t>(level) * 0x2545F491u;
  // Roofs about 15 m across: 7 pixels at level 16, halving or doubling with each level.
  const int roof = std::clamp(level >= 16 ? 7 << std::min(level - 16, 4) : 7 >> std::min(16 - level, 4), 2, 16);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      // Textures hang on world coordinates, so they run on across tile edges: column 2 ends at wx
      // 767 and column 3 begins at 768.
      const int64_t wx = column * n + x, wy = row * n + y;  // world pixel at this level
      const uint32_t area = ground->pixel32(x, y);
      // Looks for the smallest squared distance, as a pixel need not match a style colour exactly.
      // On a tie the earlier anchor wins, and the start value lies far above the largest possible
      // distance, 3 * 255 * 255 = 195075.
      const Anchor* best = &anchors_.front();
      int bestDistance = 1 << 30;
      for (const Anchor& anchor : anchors_) {
        const int dr = channel(area, 0) - channel(anchor.styleColor, 0);
        const int dg = channel(area, 8) - channel(anchor.styleColor, 8);
        const int db = channel(area, 16) - channel(anchor.styleColor, 16);
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) bestDistance = distance, best = &anchor;
      }
      int shade = jitter(hashOf(wx, wy, salt), best->texture == 0 ? 3 : 9);
      // The shift by 3 gives each block of 8 by 8 pixels one common offset, on top of the grain of
      // the single pixels.
      if (best->texture == 1) shade += jitter(hashOf(wx >> 3, wy >> 3, salt + 1), 12);  // fields
      if (best->texture == 2) {                                                      // roofs
        // Pixels in the same square of side roof share one offset. The side is 14 at level 17; at
        // level 18 it would be 28 and is held to 16, and at level 14 it would be 1 and is raised
        // to 2.
        shade += jitter(hashOf(wx / roof, wy / roof, salt + 2), 16);
        // Darkens the first column and row of each square, which draws a thin gap between
        // neighbours.
        if (wx % roof == 0 || wy % roof == 0) shade -= 14;
      }
      int r = best->r + shade, g = best->g + shade, b = best->b + shade;
      if (overlay_) {
        const uint32_t line = overlay->pixel32(x, y);
        const int alpha = channel(line, 24);
        if (alpha > 0) {
          const int lr = channel(line, 0), lg = channel(line, 8), lb = channel(line, 16);
          int tr, tg, tb;
          if (lb > lr + 20 && lb >= lg) {  // rivers and canals drawn as lines
            tr = anchors_.front().r, tg = anchors_.front().g, tb = anchors_.front().b;
          } else {                         // roads: asphalt, lighter where the road is lighter
            // The weights add up to 10, so the grey runs from 60 for a black line to 60 + 2550 *
            // 55 / 1000 = 200 for a white one, before the jitter of up to 4.
            const int grey = 60 + (lr * 3 + lg * 6 + lb) * 55 / 1000 + jitter(hashOf(wx, wy, salt + 3), 4);
            tr = tg = tb = grey;
          }
          // Moves the ground towards the line colour in proportion to alpha: from 100 towards 200
          // with alpha 128 gives 150, and alpha 255 replaces the ground entirely.
          r += (tr - r) * alpha / 255, g += (tg - g) * alpha / 255, b += (tb - b) * alpha / 255;
        }
      }
      uint8_t* out = &rgba[(static_cast<size_t>(y) * n + x) * 4];
      // The shade can carry a channel below 0 or above 255, so the range is enforced here, once,
      // after blending.
      out[0] = clampByte(r), out[1] = clampByte(g), out[2] = clampByte(b), out[3] = 255;
    }
  }
  return rgba;
}

std::optional<std::vector<uint8_t>> AerialTileRenderer::tileJpeg(int level, int64_t column, int64_t row) {
  // Checked here as well, because tileRgba() would return a white tile that would be encoded as if
  // it were a picture.
  if (!ground_) return std::nullopt;
  const std::vector<uint8_t> rgba = tileRgba(level, column, row);
  const auto image = platform::Image::fromRgba(kTilePixels, kTilePixels, rgba, false);
  if (!image) return std::nullopt;
  auto jpeg = image->jpegData(kJpegQuality);
  if (!jpeg) return std::nullopt;
  return std::vector<uint8_t>(jpeg->begin(), jpeg->end());
}
