/*
 * Works out which tiles cover a map rectangle and draws them one at a time into a single picture.
 * Map units become pixels by a right shift taken from the level, and pixels become tile indices by
 * dividing by the configured tile size; rangeRect runs the same steps backwards. projectToMosaic
 * places map points in that picture, so its rectangle and shift must belong to the range that was
 * drawn.
 */
#include "map/render/tile_cover.hpp"

namespace {

int shiftAt(MapRenderer* renderer, int level) {
  const map_render_config_t& config = *MapRenderConfig(renderer);
  return CMapAffine::Shift(config, level + config.levelOffset);
}

}  // namespace

void tileAt(MapRenderer* renderer, int32_t x, int32_t y, int level, int& column, int& row) {
  const map_render_config_t& config = *MapRenderConfig(renderer);
  const int s = shiftAt(renderer, level);
  // With shift 2 and width 256, x = 5000 is pixel 1250 and so column 4.
  column = static_cast<int>((int64_t{x} >> s) / config.width);
  row = static_cast<int>((int64_t{y} >> s) / config.height);
}

TileRange tilesCovering(MapRenderer* renderer, const MapRect& rect, int level) {
  TileRange range;
  range.level = level;
  tileAt(renderer, rect.minX, rect.minY, level, range.firstColumn, range.firstRow);
  tileAt(renderer, rect.maxX, rect.maxY, level, range.lastColumn, range.lastRow);
  return range;
}

// The right and bottom edges are the first units past the range: columns 4 to 5 at width 256 and
// shift 2 give 4096 to 6144. Passing the result back to tilesCovering therefore adds a column and
// a row.
MapRect rangeRect(MapRenderer* renderer, const TileRange& range) {
  const map_render_config_t& config = *MapRenderConfig(renderer);
  const int s = shiftAt(renderer, range.level);
  return {static_cast<int32_t>((int64_t{range.firstColumn} * config.width) << s),
          static_cast<int32_t>((int64_t{range.firstRow} * config.height) << s),
          static_cast<int32_t>((int64_t{range.lastColumn + 1} * config.width) << s),
          static_cast<int32_t>((int64_t{range.lastRow + 1} * config.height) << s)};
}

std::unique_ptr<RasterCanvas> renderTile(MapRenderer* renderer, int column, int row, int level, int pixelType) {
  const map_render_config_t& config = *MapRenderConfig(renderer);
  auto canvas = RasterCanvas::create(nullptr, pixelType, config.width, config.height);
  // Selects the tile that the draw call below renders; the renderer stays on it afterwards.
  MapRenderSetTile(renderer, column, row, level);
  bool centreEmpty = false;
  MapRenderDrawTile(renderer, canvas.get(), &centreEmpty);
  return canvas;
}

std::unique_ptr<RasterCanvas> renderMosaic(MapRenderer* renderer, const TileRange& range) {
  const map_render_config_t& config = *MapRenderConfig(renderer);
  auto mosaic = RasterCanvas::create(nullptr, ZGPixelType32, range.columns() * config.width, range.rows() * config.height);
  if (!mosaic) return nullptr;
  for (int row = range.firstRow; row <= range.lastRow; ++row) {
    for (int column = range.firstColumn; column <= range.lastColumn; ++column) {
      auto tile = renderTile(renderer, column, row, range.level);
      mosaic->drawBitmap(tile->bitmap(), (column - range.firstColumn) * config.width, (row - range.firstRow) * config.height);
    }
  }
  return mosaic;
}

void projectToMosaic(void* context, const BlockMapPoint* map, CanvasPoint* screen, int) {
  const auto* p = static_cast<const MosaicProjection*>(context);
  // Only the first point is converted, whatever the count.
  screen->x = static_cast<int32_t>((int64_t{map->x} - p->rect.minX) >> p->shift);
  screen->y = static_cast<int32_t>((int64_t{map->y} - p->rect.minY) >> p->shift);
}
