#pragma once
// The building layers (types 8 and 11) and their outlines, triangulated once at parse time and
// shared with the engine's 3-D building list. Used under the engine data lock.
#include <array>
#include <memory>
#include <vector>

#include "map/render/i_layer.hpp"

// One building outline with its height. Shared (std::shared_ptr) between the layer and the
// engine's 3-D building list; triangleIndices index into points, three per triangle.
struct BuildingOutline {
  uint32_t buildingId = 0;
  uint16_t height = 0;
  int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;  // bounding box in map units
  std::vector<BlockMapPoint> points;
  std::vector<uint16_t> triangleIndices;
};
using BuildingOutlineRef = std::shared_ptr<BuildingOutline>;

// Buildings (types 8 and 11). Outlines are triangulated once, when the block is parsed, through
// the triangulator the renderer installs; without one they keep no triangles.
class CAreaBuildingLayer : public ILayer {
 public:
  using Triangulator = std::vector<uint16_t> (*)(std::span<const BlockMapPoint> outline);

  using ILayer::ILayer;
  bool Parse(std::span<const uint8_t> bytes, const BlockPlacement& placement) override;
  const std::vector<BuildingOutlineRef>& buildings() const { return buildings_; }

  // Set once at start-up, before any block is parsed.
  static void setTriangulator(Triangulator triangulator);

  // Identifies a building across blocks and sub-levels for the engine's building cache.
  static uint32_t buildingId(const BlockPlacement& placement, uint8_t subLevelMask, uint32_t index);

 private:
  std::vector<BuildingOutlineRef> buildings_;
};
