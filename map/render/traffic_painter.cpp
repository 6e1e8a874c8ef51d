/*
 * Paints congestion colours in two stages. Draw first walks the current city's blocks and turns
 * each visible road part into a slice of one shared point array plus a stroke holding its colour
 * and width. It then strokes the whole list twice, white below and colour above. The member
 * buffers are emptied on each call but kept between calls, which saves reallocating them.
 */
#include "map/render/traffic_painter.hpp"

#include <algorithm>

#include "map/render/map_data_manager.hpp"
#include "map/render/road_layers.hpp"

namespace {
constexpr int kWidths[10] = {3, 3, 3, 3, 4, 4, 6, 6, 8, 10};  // render levels 10..19
constexpr uint8_t kMaxVersionWithoutTraffic = 3;
}  // namespace

// Levels outside the table get 4. A part of kind 1 is 8 wide at level 19 and 1 wide at level 10.
int CTrafficPainter::RoadWidth(int renderLevel, uint8_t partKind) {
  const int width = renderLevel >= 10 && renderLevel <= 19 ? kWidths[renderLevel - 10] : 4;
  return partKind == 1 ? std::max(width - 2, 1) : width;
}

void CTrafficPainter::Draw(const map_render_config_t& config, MapDataManager& data, const CTrafficStore& store) {
  if (!config.canvas || !store.enabled() || !store.hasCityTable() || config.level < 10 || config.level > 19) return;
  const MapRect rect = CMapAffine::GetGeoRect(config, 10);
  // The cap affects which blocks and layers are chosen; pen widths still follow the uncapped
  // level.
  const int displayLevel = std::min(config.level, kDisplayLevelCap);
  const int subLevel = data.SubLevel(displayLevel);
  blocks_.clear();
  data.GatherBlocks(rect, displayLevel, blocks_, nullptr);
  points_.clear();
  strokes_.clear();
  bool found = false;
  const BlockRecord* lastOfCity = nullptr;
  for (const auto& block : blocks_) {
    if (block->cityIndex() != store.currentCity()) continue;
    lastOfCity = block.get();
    for (const auto& layer : block->layers) {
      if (layer->type() != LayerTypeRoadTraffic || !layer->isShownAtSubLevel(subLevel)) continue;
      for (const TrafficRoad& road : static_cast<const CRoadTrafficLayer&>(*layer).roads()) {
        // Set before the id and visibility tests, so geometry that ends up undrawn still prevents
        // the new request below.
        found = true;
        // Ids beyond the state array have no state: they are not coloured.
        if (road.roadId >= CTrafficStore::kStateCount) continue;
        const uint32_t color = StateColor(store.State(road.roadId));
        for (size_t part = 0; part < road.parts.count(); ++part) {
          const auto run = road.parts.run(part);
          if (run.size() < 2) continue;
          const auto [minX, maxX] = std::minmax_element(run.begin(), run.end(), [](auto& a, auto& b) { return a.x < b.x; });
          const auto [minY, maxY] = std::minmax_element(run.begin(), run.end(), [](auto& a, auto& b) { return a.y < b.y; });
          // Compares bounding boxes only: a part that overlaps the rectangle is kept whole, not
          // cut.
          if (maxX->x < rect.minX || minX->x > rect.maxX || maxY->y < rect.minY || minY->y > rect.maxY) continue;
          // Strokes keep an offset, not a pointer, because a later resize may move the array. Runs
          // of 5 and 3 points become slices starting at 0 and 5.
          const size_t first = points_.size();
          points_.resize(first + run.size());
          CMapAffine::GeoToDev(config, run, points_.data() + first);
          const uint8_t kind = part < road.partKinds.size() ? road.partKinds[part] : 0;
          strokes_.push_back({first, run.size(), color, RoadWidth(config.level, kind)});
        }
      }
    }
  }
  // Old city files carry no traffic geometry: ask for the block again so that a newer one comes.
  if (!found && lastOfCity && lastOfCity->versionByte <= kMaxVersionWithoutTraffic) {
    // Must come before blocks_ is cleared, as lastOfCity points into a block held there.
    data.AddMissingBlock(lastOfCity->key, lastOfCity->blockNumber);
  }
  blocks_.clear();
  RasterCanvas& canvas = *config.canvas;
  // All white goes down first, so one road's border can't cover another's colour where they meet.
  // At level 14 a pen of 4 over white of 8 leaves 2 on each side.
  for (const Stroke& stroke : strokes_) {
    canvas.setPen(0xFFFFFFFF, stroke.width * 2);
    canvas.drawPolyline({points_.data() + stroke.first, stroke.count});
  }
  for (const Stroke& stroke : strokes_) {
    canvas.setPen(stroke.color, stroke.width);
    canvas.drawPolyline({points_.data() + stroke.first, stroke.count});
  }
}
