/*
 * Turns an inflated block into layer objects. parseBlockLayers reads the directory of offsets,
 * cuts the block into one byte range per layer, has makeLayer pick the class from the range's
 * first byte and lets the new object parse its own range. Results gather in a local list that
 * replaces the caller's only after the last layer succeeds, so a failure leaves the caller's list
 * as it was.
 */
#include "map/render/block_record.hpp"

#include "map/render/area_layers.hpp"
#include "map/render/building_layer.hpp"
#include "core/base/byte_reader.hpp"
#include "map/render/label_layers.hpp"
#include "map/render/road_layers.hpp"

std::unique_ptr<ILayer> makeLayer(uint8_t type, uint8_t mask) {
  switch (type) {
    case LayerTypeRegion: return std::make_unique<CRegionLayer>(type, mask);
    case LayerTypeLine:
    case LayerTypeLineWithoutCasing: return std::make_unique<CLineLayer>(type, mask);
    case LayerTypePoint: return std::make_unique<CPointLayer>(type, mask);
    case LayerTypeLabel: return std::make_unique<CLabelLayer>(type, mask);
    case LayerTypeRoadSegments: return std::make_unique<CRoadSegmentsLayer>(type, mask);
    case LayerTypeRoadArrow: return std::make_unique<CRoadArrowLayer>(type, mask);
    case LayerTypeTrafficLight: return std::make_unique<CTrafficLightLayer>(type, mask);
    case LayerTypeAreaBuilding:
    case LayerTypeAreaBuildingAlternate: return std::make_unique<CAreaBuildingLayer>(type, mask);
    case LayerTypeRoadSign: return std::make_unique<CRoadSignLayer>(type, mask);
    case LayerTypeNameAreaRegion: return std::make_unique<CNameAreaRegionLayer>(type, mask);
    case LayerTypeRoadTraffic: return std::make_unique<CRoadTrafficLayer>(type, mask);
    default: return nullptr;
  }
}

bool parseBlockLayers(std::span<const uint8_t> block, const BlockPlacement& placement,
                      std::vector<std::unique_ptr<ILayer>>& layers) {
  ByteReader reader(block);
  const uint32_t count = reader.u32();
  // The count is widened first, so 0xFFFFFFFF plus one cannot wrap to zero, and the bound holds
  // before the offset table is allocated. A count of 3 needs four offsets, 16 bytes.
  if (!reader.ok() || (uint64_t{count} + 1) * 4 > reader.remaining()) return false;
  std::vector<uint32_t> offsets(count + 1);
  for (auto& offset : offsets) offset = reader.u32();
  const size_t directoryEnd = reader.offset();
  std::vector<std::unique_ptr<ILayer>> parsed;
  parsed.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t begin = offsets[i];
    const uint32_t end = offsets[i + 1];
    // Each end is the next layer's begin, so accepted ranges cannot overlap. With 3 layers the
    // directory ends at byte 20, the lowest begin allowed.
    if (begin < directoryEnd || end < begin || end > block.size()) return false;
    const auto bytes = block.subspan(begin, end - begin);
    if (bytes.size() < 2) return false;
    auto layer = makeLayer(bytes[0], bytes[1]);
    // An unknown type is skipped rather than failing the block, so its neighbours still load.
    if (!layer) continue;
    if (!layer->Parse(bytes, placement)) return false;
    parsed.push_back(std::move(layer));
  }
  layers = std::move(parsed);
  return true;
}
