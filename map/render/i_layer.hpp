#pragma once
// One layer of a block: one kind of map object. A layer owns its records; label records are
// shared with the label pass. Parsed once when its block is read, then drawn many times; the
// drawing of each kind lives beside the canvas, not here. Used under the engine data lock.
#include <cstdint>
#include <span>

#include "map/render/block_point.hpp"

class StyleManager;

enum LayerType : uint8_t {
  LayerTypeRegion = 0,
  LayerTypeLine = 1,
  LayerTypePoint = 2,
  LayerTypeLabel = 3,
  LayerTypeRoadSegments = 4,
  LayerTypeRoadArrow = 5,
  LayerTypeTrafficLight = 6,
  LayerTypeLineWithoutCasing = 7,
  LayerTypeAreaBuilding = 8,
  LayerTypeRoadSign = 9,
  LayerTypeNameAreaRegion = 10,
  LayerTypeAreaBuildingAlternate = 11,
  LayerTypeRoadTraffic = 12,
};
inline constexpr uint8_t kLastLayerType = LayerTypeRoadTraffic;

class ILayer {
 public:
  ILayer(uint8_t type, uint8_t subLevelMask) : type_(type), subLevelMask_(subLevelMask) {}
  virtual ~ILayer() = default;
  ILayer(const ILayer&) = delete;
  ILayer& operator=(const ILayer&) = delete;

  // Builds the records from the layer's bytes (starting with the two type bytes). The bytes
  // come from a city file that carries no checksum: false when anything runs past the end.
  virtual bool Parse(std::span<const uint8_t> bytes, const BlockPlacement& placement) = 0;
  // Looks up the styles the layer draws with at a display level (capped at 18).
  virtual void ResolveStyles(int displayLevel, StyleManager& styles) {}

  uint8_t type() const { return type_; }
  uint8_t subLevelMask() const { return subLevelMask_; }
  bool isShownAtSubLevel(int subLevel) const {
    return subLevel >= 0 && subLevel < 8 && (subLevelMask_ >> subLevel & 1) != 0;
  }

 private:
  uint8_t type_;
  uint8_t subLevelMask_;
};
