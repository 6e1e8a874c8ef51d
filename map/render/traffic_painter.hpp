#pragma once
// Colours the roads of the current traffic city over a rendered tile by congestion: every road
// first in white at twice its width, then in its state's colour. Used under the engine data lock.
#include <vector>

#include "map/render/block_record.hpp"
#include "map/render/map_affine.hpp"
#include "map/render/ptr_list.hpp"
#include "map/render/traffic_store.hpp"

class MapDataManager;

class CTrafficPainter {
 public:
  static constexpr uint32_t kStateColors[4] = {0xFF30B324, 0xFF00C6ED, 0xFF2E2EE5, 0xFFFFFFFF};

  static uint32_t StateColor(uint8_t state) { return kStateColors[state > 3 ? 3 : state]; }
  // Pen width of a road part at a render level; parts of kind 1 are 2 pixels narrower.
  static int RoadWidth(int renderLevel, uint8_t partKind);

  void Draw(const map_render_config_t& config, MapDataManager& data, const CTrafficStore& store);

 private:
  struct Stroke {
    size_t first = 0;
    size_t count = 0;
    uint32_t color = 0;
    int width = 0;
  };
  PtrList<BlockRecordRef> blocks_;
  std::vector<CanvasPoint> points_;
  std::vector<Stroke> strokes_;
};
