#include "map/render/block_point.hpp"

#include <algorithm>

namespace {

// Block coordinates run 0..4095 over a block 4096 steps wide, so geometry cut at the block's far
// edge is stored one step short of it. Read as the edge itself, areas and lines of neighbouring
// blocks meet instead of leaving a gap (a hairline of background at every block seam).
uint32_t atFarEdge(uint32_t step) { return step == kLastBlockStep ? kLastBlockStep + 1 : step; }

}  // namespace

bool readPointList(ByteReader& reader, uint32_t count, const BlockPlacement& placement,
                   std::vector<BlockMapPoint>& out) {
  if (count == 0) return true;
  // Every point takes at least two bytes: a cheap bound before any work.
  if (size_t{count} * 2 + 1 > reader.remaining()) return false;
  uint32_t packed = reader.u24();
  uint32_t x = packed & 0xFFF;
  uint32_t y = (packed >> 12) & 0xFFF;
  out.push_back(placement.toMap(atFarEdge(x), atFarEdge(y)));
  for (uint32_t i = 1; i < count; ++i) {
    const uint8_t first = reader.u8();
    if (first == kAbsolutePointEscape) {
      packed = reader.u24();
      x = packed & 0xFFF;
      y = (packed >> 12) & 0xFFF;
    } else {
      // Deltas may leave the 12-bit range; they are kept as the data says, in block units.
      x += static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(first)));
      y += static_cast<uint32_t>(static_cast<int32_t>(reader.i8()));
    }
    if (!reader.ok()) return false;
    out.push_back(placement.toMap(atFarEdge(x), atFarEdge(y)));
  }
  return reader.ok();
}

size_t PointRuns::longestRun() const {
  size_t longest = 0;
  for (size_t i = 0; i + 1 < starts.size(); ++i) longest = std::max<size_t>(longest, starts[i + 1] - starts[i]);
  return longest;
}
