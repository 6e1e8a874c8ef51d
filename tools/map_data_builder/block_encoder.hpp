#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "map/render/block_packet.hpp"

// Writes blocks in the layer format the renderer reads. Coordinates here are block steps
// (0..4095 on each axis, from the block's north-west corner).
namespace mapdata {

struct BlockXY {
  uint16_t x = 0;
  uint16_t y = 0;
  bool operator==(const BlockXY&) const = default;
};
using Run = std::vector<BlockXY>;

class ByteWriter {
 public:
  std::vector<uint8_t> bytes;
  void u8(uint32_t v) { bytes.push_back(static_cast<uint8_t>(v)); }
  void u16(uint32_t v) { u8(v), u8(v >> 8); }
  void u24(uint32_t v) { u16(v), u8(v >> 16); }
  void u32(uint32_t v) { u16(v), u16(v >> 16); }
  void append(std::span<const uint8_t> more) { bytes.insert(bytes.end(), more.begin(), more.end()); }
};

uint32_t packPosition(BlockXY point);
// A point list: absolute first point, then (dx, dy) bytes or the 0x7F escape and an absolute point.
void appendPointList(ByteWriter& out, std::span<const BlockXY> points);

std::vector<uint16_t> utf16Of(std::string_view utf8);

struct PoiRecord {
  uint16_t style = 0;
  BlockXY position;
  std::vector<uint16_t> name;  // at most 31 units
  uint8_t lineBreak = 0;
  bool iconOnly = false;
  uint8_t side = 2;
};
struct RoadLabelRecord {
  uint16_t style = 0;
  uint8_t angle = 0;
  BlockXY position;
  std::vector<uint16_t> name;  // at most 15 units
};
struct SignRecord {
  uint8_t kind = 0;
  BlockXY position;
  std::vector<uint16_t> text;  // at most 15 units
};
struct SegmentRecord {
  uint16_t style = 0;
  Run points;
};
struct ArrowRecord {
  uint8_t direction = 0;
  BlockXY position;
};
struct BuildingRecord {
  uint16_t height = 0;
  Run outline;
};
struct TrafficPart {
  uint8_t kind = 0;
  Run points;
};
struct TrafficRoadRecord {
  uint32_t roadId = 0;
  std::vector<TrafficPart> parts;
};

// headerHigh4 gives each run's top four header bits (the area kind of named areas).
std::vector<uint8_t> encodeRunsLayer(uint8_t type, uint8_t mask, uint16_t style, const std::vector<Run>& runs,
                                     const std::vector<uint8_t>& headerHigh4 = {});
// ranks, when given, are written as an "EXTP" block (one per point).
std::vector<uint8_t> encodePointLayer(uint8_t mask, const std::vector<PoiRecord>& pois,
                                      const std::optional<std::vector<uint32_t>>& ranks);
std::vector<uint8_t> encodeLabelLayer(uint8_t mask, const std::vector<RoadLabelRecord>& labels);
std::vector<uint8_t> encodeSignLayer(uint8_t mask, const std::vector<SignRecord>& signs);
std::vector<uint8_t> encodeSegmentsLayer(uint8_t mask, const std::vector<SegmentRecord>& segments);
std::vector<uint8_t> encodeArrowLayer(uint8_t mask, const std::vector<ArrowRecord>& arrows);
std::vector<uint8_t> encodeLightLayer(uint8_t mask, const std::vector<BlockXY>& lights);
std::vector<uint8_t> encodeBuildingLayer(uint8_t mask, const std::vector<BuildingRecord>& buildings);
std::vector<uint8_t> encodeTrafficLayer(uint8_t mask, const std::vector<TrafficRoadRecord>& roads);

// The layer directory: count, count + 1 offsets, then the layers.
std::vector<uint8_t> encodeBlock(const std::vector<std::vector<uint8_t>>& layers);

// Raw deflate (no header) followed by four bytes that make the CRC-32 of the whole payload all
// ones, as downloaded payloads must be; the inflater stops at the stream's end.
std::vector<uint8_t> compressBlock(std::span<const uint8_t> block);
// The packet framing lives with the packet reader in map/render.
using ::appendCrcFix;

}  // namespace mapdata
