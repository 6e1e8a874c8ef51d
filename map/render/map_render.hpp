#pragma once
// The vector renderer's flat interface, used by the tile manager and the engine. Every call is
// made with the engine data lock held; the renderer takes no lock of its own. Every function
// accepts a missing renderer and then does nothing and returns 0 (-1 where noted).
#include <cstddef>
#include <cstdint>

#include "map/render/building_layer.hpp"
#include "map/render/label_placer.hpp"
#include "map/render/map_affine.hpp"
#include "map/render/map_result.hpp"
#include "map/render/ptr_list.hpp"

struct MapRenderer;

// Creates the renderer for a data root (holding "data/v2/" and "resource/") and a tile size. 0; -1
// for a missing argument or a root that does not fit the path buffers; -9 when "mapconfig.dat"
// cannot be read (the renderer is still made, but draws and answers nothing).
int MapRenderCreate(const char* dataRoot, int tileWidth, int tileHeight, MapRenderer** outRenderer, int scale,
                    float density, uint8_t levelOffset, MapRenderProjection projection, void* context);
void MapRenderDestroy(MapRenderer* renderer);

// The tile to draw next: level + levelOffset is the render level.
int MapRenderSetTile(MapRenderer* renderer, int column, int row, int level);
// Draws the current tile into the canvas; centreEmpty tells whether data are missing at its centre.
int MapRenderDrawTile(MapRenderer* renderer, RasterCanvas* canvas, bool* centreEmpty);
int MapRenderTakeMissingBlocks(MapRenderer* renderer, int maximum, uint16_t* cityIndices, uint16_t* dataLevels,
                               int32_t* blockNumbers);
// 0 or 1 when stored, -1 when refused or without a renderer.
int MapRenderAddBlockData(MapRenderer* renderer, const uint8_t* packet, size_t length, uint8_t displayLevels[3],
                          int32_t rect[4]);
int MapRenderGetCityByPos(MapRenderer* renderer, int32_t x, int32_t y, char* buffer, size_t length);
int MapRenderSetTrafficData(MapRenderer* renderer, const uint8_t* bytes, size_t length, int enable,
                            const char* cityName, int full);
int MapRenderCityHasTraffic(MapRenderer* renderer, const char* cityName);
int MapRenderClearCache(MapRenderer* renderer);
int MapRenderReleaseCache(MapRenderer* renderer);
int MapRenderSetStyleMode(MapRenderer* renderer, int mapMode);
uint32_t MapRenderGetStyleColor(MapRenderer* renderer, uint16_t colorId);
int MapRenderQueryLabels(MapRenderer* renderer, int level, int rotationDegrees, int32_t minX, int32_t minY,
                         int32_t maxX, int32_t maxY, int32_t screenMinX, int32_t screenMinY, int32_t screenMaxX,
                         int32_t screenMaxY, PtrList<LabelRecordRef>* labels);
int MapRenderFreeLabels(MapRenderer* renderer, PtrList<LabelRecordRef>* labels);
int MapRenderQueryBuildings(MapRenderer* renderer, int level, int32_t minX, int32_t minY, int32_t maxX, int32_t maxY,
                            PtrList<BuildingOutlineRef>* buildings);
int MapRenderFreeBuildings(MapRenderer* renderer, PtrList<BuildingOutlineRef>* buildings);

// The renderer's tile configuration (for tools and tests that place tiles by map point).
map_render_config_t* MapRenderConfig(MapRenderer* renderer);
// The tables of "mapconfig.dat" (cities, levels), or null without a renderer.
const MapConfig* MapRenderMapConfig(MapRenderer* renderer);
