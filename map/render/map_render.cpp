/*
 * Turns the flat calls into work on the parts held by one renderer: map data, render manager and
 * traffic. Creation builds the paths and loads the map tables first, because the other two parts
 * are made only when that succeeds. MapRenderSetTile leaves level and centre in the shared
 * configuration, which MapRenderDrawTile hands to the render manager, so a tile is set before it
 * is drawn. Missing blocks are taken, and downloaded ones added, directly through the data
 * manager.
 */
#include "map/render/map_render.hpp"

#include <cstring>
#include <memory>
#include <string>

#include "map/render/bounded_string.hpp"
#include "map/render/render_manager.hpp"
#include "map/render/traffic_store.hpp"
#include "map/render/triangulator.hpp"

struct MapRenderer {
  map_render_config_t config;
  // Declared before render, which is constructed with a reference to it: members are destroyed in
  // reverse order, so the data manager goes last.
  std::unique_ptr<MapDataManager> data;
  std::unique_ptr<CRenderManager> render;   // absent when the configuration is unreadable
  std::unique_ptr<CTrafficStore> traffic;   // likewise
};

int MapRenderCreate(const char* dataRoot, int tileWidth, int tileHeight, MapRenderer** outRenderer, int scale,
                    float density, uint8_t levelOffset, MapRenderProjection projection, void* context) {
  if (outRenderer == nullptr) return MapRenderBadArgument;
  *outRenderer = nullptr;
  if (dataRoot == nullptr || tileWidth <= 0 || tileHeight <= 0) return MapRenderBadArgument;
  auto renderer = std::make_unique<MapRenderer>();
  map_render_config_t& config = renderer->config;
  // A root that does not fit would silently name other files: refused.
  if (bounded_copy(config.dataPath, dataRoot, sizeof config.dataPath) >= sizeof config.dataPath ||
      bounded_append(config.dataPath, "data/v2/", sizeof config.dataPath) >= sizeof config.dataPath ||
      bounded_copy(config.resourcePath, dataRoot, sizeof config.resourcePath) >= sizeof config.resourcePath ||
      bounded_append(config.resourcePath, "resource/", sizeof config.resourcePath) >= sizeof config.resourcePath) {
    // The unfinished renderer is freed by its unique_ptr here, and the caller's pointer stays
    // null.
    return MapRenderBadArgument;
  }
  config.width = tileWidth;
  config.height = tileHeight;
  config.scale = scale;
  config.density = density;
  config.levelOffset = levelOffset;
  // A static setting, not one of this renderer; each creation sets the same function again.
  CAreaBuildingLayer::setTriangulator(&triangulateBuildingOutline);
  renderer->data = std::make_unique<MapDataManager>();
  int result = renderer->data->LoadConfiguration(config.dataPath);
  if (result == MapRenderOK) {
    renderer->render = std::make_unique<CRenderManager>(*renderer->data, density, projection, context);
    result = renderer->render->Load(config.dataPath, config.resourcePath);
    renderer->traffic = std::make_unique<CTrafficStore>();
    renderer->traffic->LoadCityTable(std::string(config.dataPath) + "rttcfg.dat");
  }
  *outRenderer = renderer.release();
  // A non-zero result from either load still comes with a renderer, which the caller owns and must
  // pass to MapRenderDestroy. The traffic city table does not influence the result.
  return result;
}

void MapRenderDestroy(MapRenderer* renderer) { delete renderer; }

int MapRenderSetTile(MapRenderer* renderer, int column, int row, int level) {
  if (!renderer) return 0;
  map_render_config_t& config = renderer->config;
  // Stored before Shift is called, since Shift is given this configuration.
  config.level = level + config.levelOffset;
  const int s = CMapAffine::Shift(config);
  // The tile's middle in pixels of its level, in 64 bits so the product cannot overflow: column 3
  // at width 256 gives 3 * 256 + 128 = 896, and a shift of 2 makes that 3584.
  const int64_t x = int64_t{column} * config.width + config.width / 2;
  const int64_t y = int64_t{row} * config.height + config.height / 2;
  // From 32 up, the low 32 bits of the shifted value would be zero anyway; writing 0 directly
  // avoids shift counts of 64 or more, which are undefined.
  config.centerX = s >= 32 ? 0 : static_cast<int32_t>(x << s);
  config.centerY = s >= 32 ? 0 : static_cast<int32_t>(y << s);
  return 0;
}

// The canvas is borrowed for this call only, so its pointer is cleared after drawing. When the
// call returns early, centreEmpty keeps the caller's value.
int MapRenderDrawTile(MapRenderer* renderer, RasterCanvas* canvas, bool* centreEmpty) {
  if (!renderer || !renderer->render || !canvas) return 0;
  renderer->config.canvas = canvas;
  renderer->render->DrawTile(renderer->config, renderer->traffic.get(), centreEmpty);
  renderer->config.canvas = nullptr;
  return 0;
}

int MapRenderTakeMissingBlocks(MapRenderer* renderer, int maximum, uint16_t* cityIndices, uint16_t* dataLevels,
                               int32_t* blockNumbers) {
  // A maximum of zero or less stops here, before the cast could make a negative one huge, and the
  // missing list is kept. Each array must have room for maximum entries.
  if (!renderer || !cityIndices || !dataLevels || !blockNumbers || maximum <= 0) return 0;
  const size_t n = static_cast<size_t>(maximum);
  return renderer->data->TakeMissingBlocks(maximum, {cityIndices, n}, {dataLevels, n}, {blockNumbers, n});
}

int MapRenderAddBlockData(MapRenderer* renderer, const uint8_t* packet, size_t length, uint8_t displayLevels[3],
                          int32_t rect[4]) {
  // Answers -1 rather than 0, because 0 would mean that the packet was stored.
  if (!renderer || !packet || !displayLevels || !rect) return MapRenderBadArgument;
  return renderer->data->AddBlock({packet, length}, displayLevels, rect);
}

int MapRenderGetCityByPos(MapRenderer* renderer, int32_t x, int32_t y, char* buffer, size_t length) {
  // A zero length is refused because even an empty name needs a byte for its terminator.
  if (!renderer || !buffer || length == 0) return 0;
  renderer->data->RegionNameAtPoint(x, y, buffer, length);
  return 0;
}

int MapRenderSetTrafficData(MapRenderer* renderer, const uint8_t* bytes, size_t length, int enable,
                            const char* cityName, int full) {
  if (!renderer || !renderer->traffic) return 0;
  // Null bytes become an empty reply whatever the length says, and the call still goes through
  // with its enable flag.
  const std::span<const uint8_t> reply = bytes ? std::span<const uint8_t>(bytes, length) : std::span<const uint8_t>();
  return renderer->traffic->SetTrafficData(reply, enable, cityName ? cityName : "", full);
}

int MapRenderCityHasTraffic(MapRenderer* renderer, const char* cityName) {
  if (!renderer || !renderer->traffic || !cityName) return 0;
  return renderer->traffic->CityHasTraffic(cityName) ? 1 : 0;
}

int MapRenderClearCache(MapRenderer* renderer) {
  // Only the data manager's caches go; styles and traffic data stay loaded.
  if (renderer) renderer->data->ClearCache();
  return 0;
}

int MapRenderReleaseCache(MapRenderer* renderer) { return MapRenderClearCache(renderer); }

int MapRenderSetStyleMode(MapRenderer* renderer, int mapMode) {
  if (!renderer || !renderer->render) return 0;
  return renderer->render->styles().Load("", mapMode);
}

uint32_t MapRenderGetStyleColor(MapRenderer* renderer, uint16_t colorId) {
  if (!renderer || !renderer->render) return 0;
  return renderer->render->styles().Color(colorId);
}

int MapRenderQueryLabels(MapRenderer* renderer, int level, int rotationDegrees, int32_t minX, int32_t minY,
                         int32_t maxX, int32_t maxY, int32_t screenMinX, int32_t screenMinY, int32_t screenMaxX,
                         int32_t screenMaxY, PtrList<LabelRecordRef>* labels) {
  if (!renderer || !renderer->render || !labels) return 0;
  // Kept in a local so that the level set for the current tile is not disturbed.
  const int renderLevel = level + renderer->config.levelOffset;
  renderer->render->QueryLabels(renderer->config, renderLevel, rotationDegrees, {minX, minY, maxX, maxY},
                                {screenMinX, screenMinY, screenMaxX, screenMaxY}, *labels);
  return 0;
}

int MapRenderFreeLabels(MapRenderer* renderer, PtrList<LabelRecordRef>* labels) {
  if (renderer && labels) labels->clear();
  return 0;
}

int MapRenderQueryBuildings(MapRenderer* renderer, int level, int32_t minX, int32_t minY, int32_t maxX, int32_t maxY,
                            PtrList<BuildingOutlineRef>* buildings) {
  if (!renderer || !renderer->render || !buildings) return 0;
  // The level is passed as given, without levelOffset: with an offset of 1, level 15 queries
  // buildings at 15 but labels at 16.
  renderer->render->QueryBuildings(level, {minX, minY, maxX, maxY}, *buildings);
  return 0;
}

int MapRenderFreeBuildings(MapRenderer* renderer, PtrList<BuildingOutlineRef>* buildings) {
  if (renderer && buildings) buildings->clear();
  return 0;
}

// Points into the renderer, so it is valid until MapRenderDestroy, and changes made through it
// affect later draws.
map_render_config_t* MapRenderConfig(MapRenderer* renderer) { return renderer ? &renderer->config : nullptr; }

const MapConfig* MapRenderMapConfig(MapRenderer* renderer) { return renderer ? &renderer->data->config() : nullptr; }
