#pragma once
// The sample city's tile renderer (256-pixel tiles, scale 1, made on first use and kept) and the
// tiles the tile benchmarks draw at a level: the 5 x 5 around the city's centre, or 7 x 7 spread
// evenly over the whole city. Header only; the benchmark's thread.
#include <string>
#include <utility>
#include <vector>

#include "map/render/map_render.hpp"
#include "map/render/tile_cover.hpp"

namespace benchsupport {

inline MapRenderer* sampleCityRenderer() {
  static MapRenderer* renderer = [] {
    MapRenderer* made = nullptr;
    const std::string root = std::string(VURN_SOURCE_DIR) + "/resources/map/";
    MapRenderCreate(root.c_str(), 256, 256, &made, 1, 1.0f, 1, nullptr, nullptr);
    return made;
  }();
  return renderer;
}

inline std::vector<std::pair<int, int>> sampleCityTiles(MapRenderer* renderer, int level, bool spread) {
  const MapRect city = MapRenderMapConfig(renderer)->cities.at(0).rect;
  std::vector<std::pair<int, int>> tiles;
  if (!spread) {
    int centreColumn = 0, centreRow = 0;
    tileAt(renderer, (city.minX + city.maxX) / 2, (city.minY + city.maxY) / 2, level, centreColumn, centreRow);
    for (int dy = -2; dy <= 2; ++dy) {
      for (int dx = -2; dx <= 2; ++dx) tiles.emplace_back(centreColumn + dx, centreRow + dy);
    }
  } else {
    const TileRange range = tilesCovering(renderer, city, level);
    for (int j = 0; j < 7; ++j) {
      for (int i = 0; i < 7; ++i) {
        tiles.emplace_back(range.firstColumn + (range.columns() - 1) * i / 6, range.firstRow + (range.rows() - 1) * j / 6);
      }
    }
  }
  return tiles;
}

}  // namespace benchsupport
