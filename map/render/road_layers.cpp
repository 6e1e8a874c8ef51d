/*
 * Decodes the road layers of a block from their bytes: a record count, then packed records whose
 * positions go through the block's placement. Counts are checked against the bytes left before
 * anything is sized by them. Parse can return false with a layer partly filled. ResolveStyles runs
 * afterwards and turns stored ids into style records for one display level.
 */
#include "map/render/road_layers.hpp"

#include "core/base/byte_reader.hpp"
#include "map/render/style_manager.hpp"

namespace {

// "u32 count at 4", checked against the bytes left for records of the given size.
bool readCount(ByteReader& reader, size_t recordSize, uint32_t& count) {
  reader.seek(4);
  count = reader.u32();
  // The product is taken in 64 bits: a count near 2^32 would wrap in 32 and pass the check.
  return reader.ok() && uint64_t{count} * recordSize <= reader.remaining();
}

}  // namespace

bool CRoadSegmentsLayer::Parse(std::span<const uint8_t> bytes, const BlockPlacement& placement) {
  ByteReader reader(bytes);
  uint32_t count = 0;
  if (!readCount(reader, 3, count)) return false;
  std::vector<uint16_t> pointCounts(count);
  styleIds_.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t head = reader.u24();
    // Twelve bits of point count below twelve of style id: 0x005002 is 2 points in style 5. The
    // heads of all segments precede the first point list.
    pointCounts[i] = head & 0xFFF;
    styleIds_[i] = static_cast<uint16_t>(head >> 12 & 0xFFF);
  }
  for (const uint16_t points : pointCounts) {
    if (!readPointList(reader, points, placement, segments_.points)) return false;
    // One run is closed per head, which keeps run i matched with styleIds_[i].
    segments_.endRun();
  }
  return reader.ok();
}

void CRoadSegmentsLayer::ResolveStyles(int displayLevel, StyleManager& styles) {
  lineStyles_.clear();
  for (const uint16_t id : styleIds_) lineStyles_.push_back(styles.Get(styleKey(StyleKindLine, id), displayLevel));
}

bool CRoadArrowLayer::Parse(std::span<const uint8_t> bytes, const BlockPlacement& placement) {
  ByteReader reader(bytes);
  uint32_t count = 0;
  if (!readCount(reader, 4, count)) return false;
  arrows_.resize(count);
  for (auto& arrow : arrows_) {
    arrow.direction = reader.u8();
    arrow.position = placement.position(reader.u24());
  }
  return reader.ok();
}

void CRoadArrowLayer::ResolveStyles(int displayLevel, StyleManager& styles) {
  colorStyle_ = styles.Get(styleKey(StyleKindColor, kStyleColorRoadArrow), displayLevel);
}

bool CTrafficLightLayer::Parse(std::span<const uint8_t> bytes, const BlockPlacement& placement) {
  ByteReader reader(bytes);
  uint32_t count = 0;
  if (!readCount(reader, 3, count)) return false;
  lights_.resize(count);
  for (auto& light : lights_) light = placement.position(reader.u24());
  return reader.ok();
}

bool CRoadTrafficLayer::Parse(std::span<const uint8_t> bytes, const BlockPlacement& placement) {
  ByteReader reader(bytes);
  uint32_t count = 0;
  // Six bytes is just the fixed part of a road. Part heads and points follow it, so they are
  // checked again road by road.
  if (!readCount(reader, 6, count)) return false;
  roads_.resize(count);
  for (auto& road : roads_) {
    const uint32_t head = reader.u32();
    // For example, 0x00300007 is road 7 with 3 parts.
    road.roadId = head & 0xFFFFF;
    const uint32_t partCount = head >> 20;
    road.totalPoints = reader.u16() & 0xFFF;
    if (!reader.ok() || uint64_t{partCount} * 2 > reader.remaining()) return false;
    std::vector<uint16_t> partHeads(partCount);
    for (auto& partHead : partHeads) partHead = reader.u16();
    for (const uint16_t partHead : partHeads) {
      // The top four bits are the part's kind and the rest its point count: 0x2005 is kind 2 with
      // 5 points.
      road.partKinds.push_back(static_cast<uint8_t>(partHead >> 12));
      if (!readPointList(reader, partHead & 0xFFF, placement, road.parts.points)) return false;
      road.parts.endRun();
    }
  }
  return reader.ok();
}
