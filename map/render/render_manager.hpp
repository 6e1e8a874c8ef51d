#pragma once
// Draws tiles and gathers labels and buildings from the map data: owns the styles, the icon
// atlas, the label placer and the per-tile buffers; borrows the data manager. Used under the
// engine data lock; the buffers settle after a few tiles and then nothing is allocated per tile.
#include <memory>

#include "map/render/building_layer.hpp"
#include "map/render/label_placer.hpp"
#include "map/render/layer_painter.hpp"
#include "map/render/map_data_manager.hpp"
#include "map/render/render_content.hpp"
#include "map/render/style_manager.hpp"
#include "map/render/traffic_painter.hpp"

class CRenderManager {
 public:
  CRenderManager(MapDataManager& data, float density, MapRenderProjection projection, void* context);

  // Loads the styles of map mode 0 from "mapconfig.dat" and the icon atlas. The result of the
  // style load (0 or -9).
  int Load(const std::string& dataPath, const std::string& resourcePath);

  // Fills the configuration's canvas with the tile: background, layers and, with a store,
  // traffic. centreEmpty tells whether data are missing at the tile's centre.
  void DrawTile(const map_render_config_t& config, const CTrafficStore* traffic, bool* centreEmpty);

  // Label candidates of a map rectangle at a render level, each referenced, appended to out.
  void GatherLabels(int level, const MapRect& rect, PtrList<LabelRecordRef>& out);
  void QueryLabels(const map_render_config_t& config, int level, int rotationDegrees, const MapRect& rect,
                   const LabelBox& screen, PtrList<LabelRecordRef>& labels);
  void QueryBuildings(int level, const MapRect& rect, PtrList<BuildingOutlineRef>& out);

  StyleManager& styles() { return styles_; }
  const ZGBitmap* iconAtlas() const { return iconAtlas_.get(); }
  void setIconAtlas(std::unique_ptr<ZGBitmap> atlas) { iconAtlas_ = std::move(atlas); }

 private:
  // Calls `visit(layer, displayLevel)` for each layer of the blocks covering `rect` that is shown
  // at the level; the gathered blocks are let go afterwards.
  template <typename Visit>
  void forEachShownLayer(int level, const MapRect& rect, Visit visit);

  MapDataManager& data_;
  StyleManager styles_;
  float density_;
  std::unique_ptr<ZGBitmap> iconAtlas_;
  MapRenderProjection projection_;
  void* context_;
  CRenderContent content_;
  CLayerPainter painter_;
  CTrafficPainter trafficPainter_;
  CLabelPlacer placer_;
  PtrList<BlockRecordRef> blocks_;
  PtrList<BlockRecordRef> cityBlocks_;  // a tile's city blocks while the land around is drawn
  PtrList<LabelRecordRef> candidates_;
};
