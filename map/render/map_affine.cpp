/*
 * Converts map units to tile pixels with a right shift around the tile centre, and the tile back
 * to a map rectangle, both with the scale that Shift gives.
 */
#include "map/render/map_affine.hpp"

#include <algorithm>

// Level 15 with scale 1 and levelOffset 1 gives 22 - 15 - 1 = 6, so one pixel covers 64 map units.
int CMapAffine::Shift(const map_render_config_t& config, int level) {
  const int shift = 22 - level - config.scale - (config.levelOffset == 0 ? 1 : 0);
  return std::max(shift, 0);
}

CanvasPoint CMapAffine::GeoToDev(const map_render_config_t& config, int32_t x, int32_t y) {
  const int s = std::min(Shift(config), 31);
  // The 64-bit difference cannot overflow for distant points. The shift rounds down, so one unit
  // left of the centre lands at pixel -1 from it, not 0.
  return {static_cast<int32_t>((int64_t{x} - config.centerX) >> s) + config.width / 2,
          static_cast<int32_t>((int64_t{y} - config.centerY) >> s) + config.height / 2};
}

void CMapAffine::GeoToDev(const map_render_config_t& config, std::span<const BlockMapPoint> points, CanvasPoint* out) {
  const int s = std::min(Shift(config), 31);
  const int64_t cx = config.centerX, cy = config.centerY;
  const int32_t hw = config.width / 2, hh = config.height / 2;
  for (const auto& p : points) {
    *out++ = {static_cast<int32_t>((p.x - cx) >> s) + hw, static_cast<int32_t>((p.y - cy) >> s) + hh};
  }
}

MapRect CMapAffine::GetGeoRect(const map_render_config_t& config, int margin) {
  const int s = Shift(config);
  const int64_t halfWidth = s >= 32 ? 0 : (int64_t{config.width + margin} << s) / 2;
  const int64_t halfHeight = s >= 32 ? 0 : (int64_t{config.height + margin} << s) / 2;
  auto clamp32 = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  return {clamp32(config.centerX - halfWidth), clamp32(config.centerY - halfHeight), clamp32(config.centerX + halfWidth),
          clamp32(config.centerY + halfHeight)};
}
