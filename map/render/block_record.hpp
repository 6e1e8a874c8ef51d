#pragma once
// One block's parsed layers (BlockRecord), the layer object of each layer type, and the parser of
// an inflated block. Parsing checks every offset against the block; used under the engine data
// lock.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "map/render/i_layer.hpp"

// The parsed layers of one block. Shared: the block cache holds one reference and every render
// that took the block holds one until it ends. Used under the engine data lock only.
struct BlockRecord {
  uint32_t key = 0;          // city index in the low 16 bits, data level in the high 16 bits
  int32_t blockNumber = 0;
  BlockPlacement placement;  // north-west corner and unit handed to the layer parsers
  uint8_t versionByte = 0;   // low byte of the city file's data version
  uint32_t inflatedBytes = 0;  // the block's size once inflated: what the block cache counts
  std::vector<std::unique_ptr<ILayer>> layers;

  uint16_t cityIndex() const { return static_cast<uint16_t>(key & 0xFFFF); }
  uint16_t dataLevel() const { return static_cast<uint16_t>(key >> 16); }
};
using BlockRecordRef = std::shared_ptr<BlockRecord>;

inline constexpr uint32_t blockKey(uint32_t dataLevel, uint32_t cityIndex) { return dataLevel << 16 | cityIndex; }

// The layer object for a layer type, or none for types the renderer does not know (above 12).
std::unique_ptr<ILayer> makeLayer(uint8_t type, uint8_t subLevelMask);

// Parses an inflated block: u32 layer count n, n + 1 layer offsets from the block start, then the
// layers. False when the directory or any layer runs past the end or is out of order; the
// layers parsed so far are then dropped.
bool parseBlockLayers(std::span<const uint8_t> block, const BlockPlacement& placement,
                      std::vector<std::unique_ptr<ILayer>>& layers);
