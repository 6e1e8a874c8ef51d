#pragma once
// Tile cover and mosaics: which tiles of a level cover a map rectangle, and drawing a range of
// them into one picture with labels placed across it. Used by the tile tool, the demonstration
// map and the tests. Same rules as the renderer: called under the engine data lock.
#include <cstdint>
#include <memory>

#include "map/render/map_render.hpp"

// Tiles of one level covering a map rectangle, inclusive.
struct TileRange {
  int level = 0;
  int firstColumn = 0, firstRow = 0, lastColumn = -1, lastRow = -1;
  int columns() const { return lastColumn - firstColumn + 1; }
  int rows() const { return lastRow - firstRow + 1; }
};

// The tiles of the renderer's tile size at a (caller's) level that cover the rectangle.
TileRange tilesCovering(MapRenderer* renderer, const MapRect& rect, int level);
// The column and row of the tile holding a map point.
void tileAt(MapRenderer* renderer, int32_t x, int32_t y, int level, int& column, int& row);

// Renders one tile into a fresh canvas of the pixel type (RGB565 as the map uses, or 32-bit).
std::unique_ptr<RasterCanvas> renderTile(MapRenderer* renderer, int column, int row, int level,
                                         int pixelType = ZGPixelType565);
// Renders the range into one 32-bit canvas, tile by tile.
std::unique_ptr<RasterCanvas> renderMosaic(MapRenderer* renderer, const TileRange& range);

// The map rectangle a range of tiles covers.
MapRect rangeRect(MapRenderer* renderer, const TileRange& range);

// Mosaic pixels of a map point: the projection label placement uses when a whole range of tiles
// is drawn as one picture. `shift` is the level's map-units-per-pixel shift.
struct MosaicProjection {
  MapRect rect;
  int shift = 0;
};

// A renderer projection callback; `context` is a MosaicProjection.
void projectToMosaic(void* context, const BlockMapPoint* map, CanvasPoint* screen, int count);
