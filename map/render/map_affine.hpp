#pragma once
// The renderer's tile configuration (map_render_config_t) and the conversion of map units to tile
// pixels (CMapAffine). Used under the engine data lock.
#include <cstdint>
#include <span>

#include "map/render/block_point.hpp"
#include "map/render/map_config.hpp"
#include "map/render/raster_canvas.hpp"

inline constexpr size_t kRenderPathBytes = 256;

// The renderer's tile configuration: where the data lie, the tile being drawn (centre in map
// units, render level, size, screen scale) and the canvas while a draw call runs.
struct map_render_config_t {
  char dataPath[kRenderPathBytes] = {};      // root + "data/v2/"
  char resourcePath[kRenderPathBytes] = {};  // root + "resource/"
  RasterCanvas* canvas = nullptr;
  int32_t centerX = 0;
  int32_t centerY = 0;
  int32_t level = 0;      // render level: the caller's level + levelOffset
  int32_t width = 256;
  int32_t height = 256;
  int32_t scale = 1;      // screen scale, 1 or 2
  float density = 1.0f;   // text size and label margin factor
  uint8_t levelOffset = 1;
};

// Map units to tile pixels: one tile pixel is 2^s map units, s = 22 - level - scale - (1 when
// levelOffset is 0).
class CMapAffine {
 public:
  // The shift of a render level; never negative (levels beyond the scale's range draw at the
  // finest shift instead of shifting by a negative count).
  static int Shift(const map_render_config_t& config, int level);
  static int Shift(const map_render_config_t& config) { return Shift(config, config.level); }

  static CanvasPoint GeoToDev(const map_render_config_t& config, int32_t x, int32_t y);
  // Converts a polyline or polygon in bulk; out holds at least points.size() entries.
  static void GeoToDev(const map_render_config_t& config, std::span<const BlockMapPoint> points, CanvasPoint* out);
  // The tile's map rectangle widened by margin pixels in all (half on each side).
  static MapRect GetGeoRect(const map_render_config_t& config, int margin);
};
