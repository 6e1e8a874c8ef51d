#pragma once
// Points of the block data: map points, where a block lies, the decoding of a point list and
// parts stored end to end. Stateless decoding of untrusted bytes: every read is checked against
// the layer's end. Any thread.
#include <cstdint>
#include <span>
#include <vector>

#include "core/base/byte_reader.hpp"

// A point of the vector data in map world units (2^28 for 360 degrees, y growing southward).
struct BlockMapPoint {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const BlockMapPoint&) const = default;
};

// Where a block lies: its north-west corner and the map units of one block coordinate step.
struct BlockPlacement {
  int32_t originX = 0;
  int32_t originY = 0;
  int32_t unit = 1;

  BlockMapPoint toMap(uint32_t blockX, uint32_t blockY) const {
    // Computed wide and wrapped, so that a hostile unit cannot overflow a signed int.
    return {static_cast<int32_t>(static_cast<int64_t>(originX) + int64_t{unit} * blockX),
            static_cast<int32_t>(static_cast<int64_t>(originY) + int64_t{unit} * blockY)};
  }
  // A lone 24-bit position: x in bits 0..11, y in bits 12..23.
  BlockMapPoint position(uint32_t packed) const { return toMap(packed & 0xFFF, (packed >> 12) & 0xFFF); }
};

inline constexpr uint8_t kAbsolutePointEscape = 0x7F;
// The largest coordinate a block stores (12 bits); geometry there lies on the block's far edge.
inline constexpr uint32_t kLastBlockStep = 0xFFF;

// Reads one point list of count points: a 24-bit absolute first point, then either the escape
// byte and another absolute point, or a signed (dx, dy) byte pair. Appends map points to out
// (a coordinate of 4095 as the block's far edge, 4096); false when the list runs past the end of
// the layer.
bool readPointList(ByteReader& reader, uint32_t count, const BlockPlacement& placement,
                   std::vector<BlockMapPoint>& out);

// Polylines or polygons stored end to end: points of part i are points[starts[i] .. starts[i+1]).
struct PointRuns {
  std::vector<BlockMapPoint> points;
  std::vector<uint32_t> starts{0};

  size_t count() const { return starts.size() - 1; }
  std::span<const BlockMapPoint> run(size_t index) const {
    return std::span<const BlockMapPoint>(points).subspan(starts[index], starts[index + 1] - starts[index]);
  }
  void endRun() { starts.push_back(static_cast<uint32_t>(points.size())); }
  // The longest run, which sizes a layer's scratch buffer of device points.
  size_t longestRun() const;
};
