/*
 * Draws one tile, or answers a label or building query, by gathering the map blocks that cover a
 * rectangle and working on their layers. A tile passes its blocks through content_ to the painter,
 * in a second pass if the coarse fallback is needed, and traffic goes on top; queries visit the
 * layers directly through forEachShownLayer. Tiles and queries share the blocks_ buffer, so
 * neither may run inside the other. The content holds plain pointers into the blocks, so the
 * blocks must stay referenced until drawing is done.
 */
#include "map/render/render_manager.hpp"

#include <algorithm>
#include <cmath>

#include "map/render/label_layers.hpp"
#include "map/render/map_result.hpp"
#include "map/render/poi_icon_atlas.hpp"

namespace {
constexpr int kTileMargin = 16;
constexpr int kFallbackLevel = 10;
// The coarse fallback is taken at data level 2 or below; from 3 upwards a tile without a city
// draws whatever was gathered.
constexpr int kFallbackMaxDataLevel = 2;
}  // namespace

// The styles get the same density that QueryLabels later divides the scale by, so font sizes and
// label box sizes stay in agreement.
CRenderManager::CRenderManager(MapDataManager& data, float density, MapRenderProjection projection, void* context)
    : data_(data), styles_(density), density_(density), projection_(projection), context_(context) {}

// Both paths are joined to the file names as they stand, so a directory must end with its
// separator. The result reports the style load alone; the atlas has already been replaced by then,
// even if the styles fail.
int CRenderManager::Load(const std::string& dataPath, const std::string& resourcePath) {
  iconAtlas_ = loadPoiIconAtlas(resourcePath + "poi_icon");
  return styles_.Load(dataPath + "mapconfig.dat", 0);
}

void CRenderManager::DrawTile(const map_render_config_t& config, const CTrafficStore* traffic, bool* centreEmpty) {
  if (!config.canvas) return;
  // Clip and line mode may be left over from earlier drawing on this canvas, so both are put back
  // before the background is painted.
  config.canvas->resetClip();
  config.canvas->setLineMode(CanvasLineSolid);
  config.canvas->fillAll(styles_.Color(kStyleColorBackground));

  const MapRect rect = CMapAffine::GetGeoRect(config, kTileMargin);
  const int displayLevel = std::min<int>(config.level, kDisplayLevelCap);
  const int dataLevel = data_.FindDataLevel(displayLevel);
  blocks_.clear();
  content_.Clear();
  const int gathered = data_.GatherBlocks(rect, displayLevel, blocks_, centreEmpty);
  if (gathered != MapRenderNoCity || dataLevel > kFallbackMaxDataLevel) {
    const int subLevel = data_.SubLevel(displayLevel);
    for (const auto& block : blocks_) content_.Collect(subLevel, *block, displayLevel, styles_);
    painter_.Draw(content_, config, iconAtlas_.get());
  } else {
    // No city at the tile's centre at a detailed level: the coarse land and water of level 10
    // around the cities, cut to the tile.
    cityBlocks_.clear();
    // The references move to cityBlocks_ because blocks_ is about to be refilled with the coarse
    // blocks; this keeps the city blocks alive for the second pass.
    for (auto& block : blocks_) cityBlocks_.append(std::move(block));
    blocks_.clear();
    data_.GatherBlocks(rect, kFallbackLevel, blocks_, centreEmpty);
    // Sub-level and styles both come from level 10 here, not from the tile's level, so that the
    // coarse blocks are filtered and styled as level 10 data.
    const int subLevel = data_.SubLevel(kFallbackLevel);
    for (const auto& block : blocks_) content_.Collect(subLevel, *block, kFallbackLevel, styles_);
    painter_.DrawRegionsClipped(content_, config);
    // A city whose edge passes between the tile's centre and its side is drawn over them:
    // otherwise its roads and lines would stop at the edge of every tile whose centre lies just
    // outside the city.
    if (!cityBlocks_.empty()) {
      // Without this the coarse layers would be drawn a second time, over the city.
      content_.Clear();
      const int citySubLevel = data_.SubLevel(displayLevel);
      for (const auto& block : cityBlocks_) content_.Collect(citySubLevel, *block, displayLevel, styles_);
      painter_.Draw(content_, config, iconAtlas_.get());
      cityBlocks_.clear();
    }
  }
  // The content goes first, since its pointers lead into the layers of the blocks released next.
  content_.Clear();
  blocks_.clear();
  // Traffic comes last so that it lies over the roads, and reads its geometry from the data
  // manager rather than from the content just cleared.
  if (traffic) trafficPainter_.Draw(config, data_, *traffic);
}

// The visitor gets the capped display level, the one to look styles up with. It must not touch
// blocks_, which is being walked, and must take a reference to anything it wants to keep.
template <typename Visit>
void CRenderManager::forEachShownLayer(int level, const MapRect& rect, Visit visit) {
  const int displayLevel = std::min(level, kDisplayLevelCap);
  const int subLevel = data_.SubLevel(displayLevel);
  blocks_.clear();
  data_.GatherBlocks(rect, displayLevel, blocks_, nullptr);
  for (const auto& block : blocks_) {
    for (const auto& layer : block->layers) {
      if (layer->isShownAtSubLevel(subLevel)) visit(*layer, displayLevel);
    }
  }
  blocks_.clear();
}

// The resolved style is written into the referenced record itself, not into a copy, so a later
// gather at another level overwrites it for whoever holds the label.
void CRenderManager::GatherLabels(int level, const MapRect& rect, PtrList<LabelRecordRef>& out) {
  forEachShownLayer(level, rect, [&](const ILayer& layer, int displayLevel) {
    const uint8_t type = layer.type();
    if (type != LayerTypePoint && type != LayerTypeLabel && type != LayerTypeRoadSign) return;
    for (const LabelRecordRef& label : static_cast<const CLabelRecordLayer&>(layer).labels()) {
      uint16_t textStyleId = label->styleId();
      if (type == LayerTypePoint) {
        // Blocks reach beyond the rectangle, so points are tested one by one, edges included.
        // Labels and road signs pass untested.
        const BlockMapPoint& p = label->position;
        if (p.x < rect.minX || p.x > rect.maxX || p.y < rect.minY || p.y > rect.maxY) continue;
        const StyleRecord* point = styles_.Get(styleKey(StyleKindPoint, label->styleId()), displayLevel);
        // A point's id names a point style, which in turn names the text style and the icon; the
        // other two types carry a text style id directly.
        textStyleId = point->textStyleId;
        label->angleOrIcon = point->iconIndex < 0 ? LabelRecord::kNoIcon : static_cast<uint16_t>(point->iconIndex);
      }
      const StyleRecord* text = styles_.Get(styleKey(StyleKindText, textStyleId), displayLevel);
      // Already in the pixels of the screen the labels are placed for (the styles are loaded at
      // the density).
      label->fontSize = text->fontSize;
      label->textFlags = text->flags;
      label->textColor = text->textColor;
      label->haloColor = text->haloColor;
      out.append(label);
    }
  });
}

void CRenderManager::QueryLabels(const map_render_config_t& config, int level, int rotationDegrees, const MapRect& rect,
                                 const LabelBox& screen, PtrList<LabelRecordRef>& labels) {
  // With a shift of 4 the rectangle grows by 64 << 4 = 1024 on the left and right and by 32 << 4 =
  // 512 at the top and bottom, which lets in labels anchored just outside. The cap of 30 keeps the
  // shifted margins within 64 bits, and clamp32 stops the widened edges from wrapping.
  const int s = std::min(CMapAffine::Shift(config, level), 30);
  const int64_t wide = int64_t{64} << s, tall = int64_t{32} << s;
  auto clamp32 = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  const MapRect widened{clamp32(rect.minX - wide), clamp32(rect.minY - tall), clamp32(rect.maxX + wide),
                        clamp32(rect.maxY + tall)};
  candidates_.clear();
  GatherLabels(level, widened, candidates_);
  // Labels are placed in the screen's pixels. Font sizes scaled by the density are pixels already;
  // otherwise the engine draws them at the screen's scale, and their boxes grow with it.
  const int boxScale = std::clamp(static_cast<int>(std::lround(config.scale / std::max(density_, 1.0f))), 1, 2);
  placer_.Place(candidates_, level, rotationDegrees, screen, density_, static_cast<int>(styles_.LabelSpacing()),
                projection_, context_, labels, boxScale);
  candidates_.clear();
}

void CRenderManager::QueryBuildings(int level, const MapRect& rect, PtrList<BuildingOutlineRef>& out) {
  forEachShownLayer(level, rect, [&](const ILayer& layer, int) {
    const uint8_t type = layer.type();
    if (type != LayerTypeAreaBuilding && type != LayerTypeAreaBuildingAlternate) return;
    for (const auto& building : static_cast<const CAreaBuildingLayer&>(layer).buildings()) {
      // Skips a building whose bounding box lies wholly to one side of the rectangle; one that
      // merely touches an edge is kept.
      if (building->maxX < rect.minX || building->minX > rect.maxX || building->maxY < rect.minY ||
          building->minY > rect.maxY) {
        continue;
      }
      out.append(building);
    }
  });
}
