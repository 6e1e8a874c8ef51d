/*
 * Turns the records of one map block into bytes. Each layer function writes a four-byte head, a
 * 32-bit record count and then the records; points and text follow fixed-size headers that give
 * their length, for the whole layer at once or, for traffic, road by road. encodeBlock puts the
 * finished layers behind a directory of offsets, and compressBlock deflates that result. The
 * functions share no state. Counts are masked to the width of their field, so callers must keep
 * lists and names within those widths.
 */
#include "tools/map_data_builder/block_encoder.hpp"

#include <optional>
#include <stdexcept>

#include "core/base/zlib_stream.hpp"

namespace mapdata {

// x takes the low 12 bits and y the next 12, so (5, 2) packs to 5 + 2 * 4096 = 8197. Higher bits
// are cut off, so both values must already lie in 0..4095.
uint32_t packPosition(BlockXY point) { return (point.x & 0xFFFu) | (point.y & 0xFFFu) << 12; }

// Steps are measured from the previous point, not the first. From (100, 100) to (90, 105) the
// bytes are F6 05; a step of +127 in x takes four bytes instead, the escape and a packed position.
// An empty list writes nothing, so the reader relies on the count in the header.
void appendPointList(ByteWriter& out, std::span<const BlockXY> points) {
  if (points.empty()) return;
  out.u24(packPosition(points[0]));
  for (size_t i = 1; i < points.size(); ++i) {
    const int dx = points[i].x - points[i - 1].x;
    const int dy = points[i].y - points[i - 1].y;
    // 0x7F as dx would read as the escape, so a step of +127 goes absolute too.
    if (dx >= -128 && dx <= 126 && dy >= -128 && dy <= 127) {
      out.u8(static_cast<uint8_t>(static_cast<int8_t>(dx)));
      out.u8(static_cast<uint8_t>(static_cast<int8_t>(dy)));
    } else {
      out.u8(0x7F);
      out.u24(packPosition(points[i]));
    }
  }
}

std::vector<uint16_t> utf16Of(std::string_view utf8) {
  std::vector<uint16_t> units;
  for (size_t i = 0; i < utf8.size();) {
    const uint8_t lead = static_cast<uint8_t>(utf8[i]);
    // The lead byte gives the length of the sequence; a sequence cut short by the end of the text
    // is dropped and ends the loop.
    const size_t width = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (i + width > utf8.size()) break;
    // Shifting 0x7F by the width leaves the lead byte's payload bits: 0x1F for two bytes, 0x0F for
    // three, 0x07 for four. E4 B8 9C thus gives 0x4E1C.
    uint32_t code = width == 1 ? lead : lead & (0x7F >> width);
    for (size_t k = 1; k < width; ++k) code = code << 6 | (static_cast<uint8_t>(utf8[i + k]) & 0x3F);
    // Code points above 0xFFFF become a surrogate pair, which counts as two units in the name
    // lengths. U+1F600 leaves 0xF600 after the subtraction and gives D83D DE00.
    if (code >= 0x10000) {
      code -= 0x10000;
      units.push_back(static_cast<uint16_t>(0xD800 | code >> 10));
      units.push_back(static_cast<uint16_t>(0xDC00 | (code & 0x3FF)));
    } else {
      units.push_back(static_cast<uint16_t>(code));
    }
    i += width;
  }
  return units;
}

namespace {
void layerHead(ByteWriter& out, uint8_t type, uint8_t mask, uint16_t styleBits = 0) {
  out.u8(type);
  out.u8(mask);
  out.u16(styleBits);
}
void appendUnits(ByteWriter& out, const std::vector<uint16_t>& units) {
  for (const uint16_t unit : units) out.u16(unit);
}
}  // namespace

std::vector<uint8_t> encodeRunsLayer(uint8_t type, uint8_t mask, uint16_t style, const std::vector<Run>& runs,
                                     const std::vector<uint8_t>& headerHigh4) {
  ByteWriter out;
  layerHead(out, type, mask, style & 0xFFF);
  out.u32(static_cast<uint32_t>(runs.size()));
  // All run headers come before the first point, so a reader knows every length before it decodes
  // the lists. The count has 12 bits, and the top four come from headerHigh4, or are 0 where that
  // list is shorter: 5 points with high value 3 give 0x3005.
  for (size_t i = 0; i < runs.size(); ++i) {
    const uint32_t high = i < headerHigh4.size() ? headerHigh4[i] : 0;
    out.u16((runs[i].size() & 0xFFF) | high << 12);
  }
  for (const Run& run : runs) appendPointList(out, run);
  return out.bytes;
}

std::vector<uint8_t> encodePointLayer(uint8_t mask, const std::vector<PoiRecord>& pois,
                                      const std::optional<std::vector<uint32_t>>& ranks) {
  ByteWriter out;
  layerHead(out, 2, mask);
  out.u32(static_cast<uint32_t>(pois.size()));
  for (const PoiRecord& poi : pois) {
    const uint32_t length = static_cast<uint32_t>(poi.name.size()) & 0x1F;
    // From the low end: 12 bits of style, 4 of line break, 5 of name length, 1 for icon only and 2
    // of side. Style 7 with a name of 4 units and side 2 gives 0x840007.
    out.u24((poi.style & 0xFFFu) | (poi.lineBreak & 0xFu) << 12 | length << 16 | (poi.iconOnly ? 1u : 0u) << 21 |
            (poi.side & 3u) << 22);
    out.u24(packPosition(poi.position));
  }
  // Names have no separators and are written in full, so each is found by adding up the lengths
  // before it. A name must therefore fit its 5-bit length, or the names after it would be read
  // from the wrong place.
  for (const PoiRecord& poi : pois) appendUnits(out, poi.name);
  // No ranks means no trailer at all, while an empty list still writes the tag and a count of 0.
  if (ranks) {
    for (const char c : {'E', 'X', 'T', 'P'}) out.u8(static_cast<uint8_t>(c));
    out.u32(static_cast<uint32_t>(ranks->size()));
    for (const uint32_t rank : *ranks) out.u32(rank);
  }
  return out.bytes;
}

std::vector<uint8_t> encodeLabelLayer(uint8_t mask, const std::vector<RoadLabelRecord>& labels) {
  ByteWriter out;
  layerHead(out, 3, mask);
  out.u32(static_cast<uint32_t>(labels.size()));
  for (const RoadLabelRecord& label : labels) {
    // The name length has only 4 bits here because the angle fills the whole top byte.
    out.u24((label.style & 0xFFFu) | (static_cast<uint32_t>(label.name.size()) & 0xF) << 12 | uint32_t{label.angle} << 16);
    out.u24(packPosition(label.position));
  }
  for (const RoadLabelRecord& label : labels) appendUnits(out, label.name);
  return out.bytes;
}

std::vector<uint8_t> encodeSignLayer(uint8_t mask, const std::vector<SignRecord>& signs) {
  ByteWriter out;
  layerHead(out, 9, mask);
  out.u32(static_cast<uint32_t>(signs.size()));
  for (const SignRecord& sign : signs) {
    out.u8((sign.text.size() & 0xF) | (sign.kind & 0xFu) << 4);
    out.u24(packPosition(sign.position));
  }
  for (const SignRecord& sign : signs) appendUnits(out, sign.text);
  return out.bytes;
}

std::vector<uint8_t> encodeSegmentsLayer(uint8_t mask, const std::vector<SegmentRecord>& segments) {
  ByteWriter out;
  layerHead(out, 4, mask);
  out.u32(static_cast<uint32_t>(segments.size()));
  // Each segment carries its own style in the upper 12 bits, which is why the layer head leaves
  // its style bits at 0.
  for (const SegmentRecord& segment : segments) out.u24((segment.points.size() & 0xFFF) | (segment.style & 0xFFFu) << 12);
  for (const SegmentRecord& segment : segments) appendPointList(out, segment.points);
  return out.bytes;
}

std::vector<uint8_t> encodeArrowLayer(uint8_t mask, const std::vector<ArrowRecord>& arrows) {
  ByteWriter out;
  layerHead(out, 5, mask);
  out.u32(static_cast<uint32_t>(arrows.size()));
  for (const ArrowRecord& arrow : arrows) {
    out.u8(arrow.direction);
    out.u24(packPosition(arrow.position));
  }
  return out.bytes;
}

std::vector<uint8_t> encodeLightLayer(uint8_t mask, const std::vector<BlockXY>& lights) {
  ByteWriter out;
  layerHead(out, 6, mask);
  out.u32(static_cast<uint32_t>(lights.size()));
  for (const BlockXY light : lights) out.u24(packPosition(light));
  return out.bytes;
}

std::vector<uint8_t> encodeBuildingLayer(uint8_t mask, const std::vector<BuildingRecord>& buildings) {
  ByteWriter out;
  layerHead(out, 8, mask);
  out.u32(static_cast<uint32_t>(buildings.size()));
  for (const BuildingRecord& building : buildings) {
    out.u16(building.outline.size() & 0xFFF);
    out.u16(building.height);
  }
  for (const BuildingRecord& building : buildings) appendPointList(out, building.outline);
  return out.bytes;
}

std::vector<uint8_t> encodeTrafficLayer(uint8_t mask, const std::vector<TrafficRoadRecord>& roads) {
  ByteWriter out;
  layerHead(out, 12, mask);
  out.u32(static_cast<uint32_t>(roads.size()));
  // Each road is complete before the next begins: its header, the part headers, then the points of
  // those parts. The total lets a reader know the road's point count before it reaches the parts.
  for (const TrafficRoadRecord& road : roads) {
    size_t total = 0;
    for (const TrafficPart& part : road.parts) total += part.points.size();
    out.u32((road.roadId & 0xFFFFF) | static_cast<uint32_t>(road.parts.size() & 0xFFF) << 20);
    out.u16(total & 0xFFF);
    for (const TrafficPart& part : road.parts) out.u16((part.points.size() & 0xFFF) | (part.kind & 0xFu) << 12);
    for (const TrafficPart& part : road.parts) appendPointList(out, part.points);
  }
  return out.bytes;
}

std::vector<uint8_t> encodeBlock(const std::vector<std::vector<uint8_t>>& layers) {
  ByteWriter out;
  out.u32(static_cast<uint32_t>(layers.size()));
  // Offsets count from the start of the block, so the first one skips the count and the directory.
  // Two layers of 10 and 6 bytes give 16, 26 and 32; the last is the block's size, so a layer's
  // length is the next offset minus its own.
  uint32_t offset = 4 + 4 * static_cast<uint32_t>(layers.size() + 1);
  for (const auto& layer : layers) {
    out.u32(offset);
    offset += static_cast<uint32_t>(layer.size());
  }
  out.u32(offset);
  for (const auto& layer : layers) out.append(layer);
  return out.bytes;
}

std::vector<uint8_t> compressBlock(std::span<const uint8_t> block) {
  std::optional<std::vector<uint8_t>> out = deflateAll(block, ZlibFormat::Raw, 9, 9);
  if (!out) throw std::runtime_error("deflate did not finish");
  // This must come after compression, because the four bytes depend on every byte before them.
  appendCrcFix(*out);
  return std::move(*out);
}

}  // namespace mapdata
