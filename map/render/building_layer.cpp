/*
 * Decodes a layer of building outlines in two passes, because the data holds a table of point
 * counts and heights for the whole layer first and the point lists after it. The first pass
 * creates the outlines with their ids, the second fills in points, bounding box and triangles.
 */
#include "map/render/building_layer.hpp"

#include <algorithm>
#include <atomic>

#include "core/base/byte_reader.hpp"

namespace {
std::atomic<CAreaBuildingLayer::Triangulator> installedTriangulator{nullptr};
}

void CAreaBuildingLayer::setTriangulator(Triangulator triangulator) { installedTriangulator = triangulator; }

uint32_t CAreaBuildingLayer::buildingId(const BlockPlacement& placement, uint8_t subLevelMask, uint32_t index) {
  const uint32_t x = static_cast<uint32_t>(placement.originX) >> 12;
  const uint32_t y = static_cast<uint32_t>(placement.originY) >> 12;
  // Origin (0x3000, 0x5000), mask 2 and index 7 give 0x03054007: x from bit 24, y from 16, mask
  // from 13, index from 0.
  return (y << 16) + (x << 24) + (uint32_t{subLevelMask & 7u} << 13) + index;
}

bool CAreaBuildingLayer::Parse(std::span<const uint8_t> bytes, const BlockPlacement& placement) {
  ByteReader reader(bytes, 4);
  const uint32_t count = reader.u32();
  if (!reader.ok() || uint64_t{count} * 4 > reader.remaining()) return false;
  std::vector<uint16_t> pointCounts(count);
  buildings_.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    // The low 12 bits are the point count, so an outline has at most 4095 points; the upper four
    // are dropped.
    pointCounts[i] = reader.u16() & 0xFFF;
    auto building = std::make_shared<BuildingOutline>();
    building->height = reader.u16();
    building->buildingId = buildingId(placement, subLevelMask(), i);
    buildings_.push_back(std::move(building));
  }
  // Loaded once, so the null test and the calls below use the same function for the whole layer.
  const Triangulator triangulate = installedTriangulator.load();
  for (uint32_t i = 0; i < count; ++i) {
    BuildingOutline& building = *buildings_[i];
    if (!readPointList(reader, pointCounts[i], placement, building.points)) return false;
    // An empty outline has no extreme point to dereference and keeps its all-zero box.
    if (!building.points.empty()) {
      const auto [minX, maxX] = std::minmax_element(building.points.begin(), building.points.end(),
                                                    [](auto& a, auto& b) { return a.x < b.x; });
      const auto [minY, maxY] = std::minmax_element(building.points.begin(), building.points.end(),
                                                    [](auto& a, auto& b) { return a.y < b.y; });
      building.minX = minX->x;
      building.maxX = maxX->x;
      building.minY = minY->y;
      building.maxY = maxY->y;
    }
    if (triangulate) building.triangleIndices = triangulate(building.points);
  }
  return reader.ok();
}
