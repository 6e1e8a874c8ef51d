/*
 * Supplies the default level table and the projection from degrees to map world units.
 */
#include "tools/map_data_builder/map_data_plan.hpp"

#include <cmath>
#include <numbers>

namespace mapdata {

std::vector<LevelEntry> standardLevels() {
  std::vector<LevelEntry> levels;
  for (int i = 0; i < 6; ++i) {
    LevelEntry level;
    level.unit = 4096;
    level.shift = static_cast<uint8_t>(2 * i);
    const int top = 18 - 3 * i;
    level.level0 = static_cast<uint8_t>(top - 2);
    level.level1 = static_cast<uint8_t>(top - 1);
    level.level2 = static_cast<uint8_t>(top);
    levels.push_back(level);
  }
  return levels;
}

BlockMapPoint mapPointOf(double longitude, double latitude) {
  constexpr double world = 268435456.0;
  const double x = (longitude + 180.0) / 360.0 * world;
  // Latitude must lie strictly between the poles, where the logarithm is finite. The equator gives
  // mercator 0 and so y = 134217728, half the world; y shrinks towards the north.
  const double mercator = std::log(std::tan((latitude + 90.0) * std::numbers::pi / 360.0)) * 180.0 / std::numbers::pi;
  const double y = (180.0 - mercator) / 360.0 * world;
  return {static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y))};
}

}  // namespace mapdata
