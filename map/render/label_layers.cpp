/*
 * Decodes three kinds of label layer from block bytes into LabelRecords. Each Parse makes one
 * forward pass with a ByteReader: readEntries creates the records from fixed-size entries, then
 * readNames fills in their names in the same order, since the name lengths come from the entries.
 * Only the point layer reads on, to set priorities from an optional ranking block; the other two
 * give their records a constant one. A false result can leave labels_ partly filled.
 */
#include "map/render/label_layers.hpp"

#include <cstring>

#include "core/base/byte_reader.hpp"

namespace {

constexpr char kRankingMagic[4] = {'E', 'X', 'T', 'P'};

// Reads the layer's entry count and its fixed-size entries: a layer-specific head, then the
// 3-byte position. The count is checked against the bytes left before anything is reserved.
template <typename ReadHead>
bool readEntries(ByteReader& reader, uint32_t entryBytes, const BlockPlacement& placement,
                 std::vector<LabelRecordRef>& labels, ReadHead readHead) {
  const uint32_t count = reader.u32();
  // The product is taken in 64 bits, as a count of 0x40000000 times 4 would wrap to 0 in 32.
  // entryBytes must equal what readHead consumes plus 3, because the loop below does not check the
  // reader again.
  if (!reader.ok() || uint64_t{count} * entryBytes > reader.remaining()) return false;
  labels.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    auto label = std::make_shared<LabelRecord>();
    readHead(reader, *label);
    label->position = placement.position(reader.u24());
    labels.push_back(std::move(label));
  }
  return true;
}

// The names of all records follow the records, each its length of UTF-16 units.
bool readNames(ByteReader& reader, std::vector<LabelRecordRef>& labels) {
  for (auto& label : labels) {
    label->name.resize(label->nameLength);
    for (auto& unit : label->name) unit = reader.u16();
    if (!reader.ok()) return false;
  }
  return true;
}

bool isClassOneRanked(uint16_t style) {
  return (style >= 140 && style <= 145) || style == 109 || style == 110 || style == 113 || style >= 165;
}

// Applies an "EXTP" ranking block, or the defaults when none follows the names. Any other
// trailing content, or a count that does not match the points, leaves every point at priority 0.
void applyPriorities(ByteReader& reader, std::vector<LabelRecordRef>& labels) {
  // Up to four leftover bytes count as no ranking block.
  if (reader.remaining() <= 4) {
    for (auto& label : labels) label->priority = CPointLayer::defaultPriority(label->styleId());
    return;
  }
  // Set before the checks so that each early return leaves 0, which sorts ahead of all the
  // priority classes.
  for (auto& label : labels) label->priority = 0;
  const auto magic = reader.bytes(4);
  const uint32_t count = reader.u32();
  if (!reader.ok() || std::memcmp(magic.data(), kRankingMagic, 4) != 0) return;
  // Ranks belong to points by position, so the counts have to match exactly.
  if (count == 0 || count != labels.size() || uint64_t{count} * 4 > reader.remaining()) return;
  std::vector<uint32_t> ranks(count);
  for (auto& rank : ranks) rank = reader.u32();
  for (size_t i = 0; i < labels.size(); ++i) {
    labels[i]->priority = CPointLayer::rankedPriority(labels[i]->styleId(), ranks[i]);
  }
}

}  // namespace

// Classes 1 and 2 are placed before road names (class 3), class 4 after them. Style 142 gives
// class 1, value 2; styles from 165 up share value 8 with style 113.
uint32_t CPointLayer::defaultPriority(uint16_t style) {
  if (style >= 140 && style <= 145) return labelPriority(1, style - 140u);
  switch (style) {
    case 148: return labelPriority(1, 3);
    case 110: return labelPriority(1, 6);
    case 109: return labelPriority(1, 7);
    case 113: return labelPriority(1, 8);
    case 164: return labelPriority(1, 9);
    case 112: return labelPriority(2, 10);
    case 159: return labelPriority(4, 1);
    default: break;
  }
  if (style >= 165) return labelPriority(1, 8);
  return labelPriority(4, 300);
}

// The top four bits of the rank would run into the class, so for class 4 they are moved down to
// bit 24: rank 0x20000005 becomes value 0x02000005. Classes 1 and 2 drop them. Styles 148 and 164
// are class 1 by default but 4 and 2 here.
uint32_t CPointLayer::rankedPriority(uint16_t style, uint32_t rank) {
  const uint32_t low = rank & 0x0FFFFFFF;
  if (isClassOneRanked(style)) return labelPriority(1, low);
  if (style == 112 || style == 164) return labelPriority(2, low);
  return labelPriority(4, low + (rank >> 28) * (1u << 24));
}

bool CPointLayer::Parse(std::span<const uint8_t> bytes, const BlockPlacement& placement) {
  ByteReader reader(bytes, 4);
  const bool read = readEntries(reader, 6, placement, labels_, [](ByteReader& in, LabelRecord& label) {
    // From the low bit up: 12 bits style, 4 line break, 5 name length, 1 icon-only, 2 side.
    // 0x853094 is style 148, break 3, length 5, side 2.
    const uint32_t descriptor = in.u24();
    label.kind = LabelRecord::KindPointOfInterest;
    const uint16_t style = descriptor & 0xFFF;
    label.lineBreak = static_cast<uint8_t>(descriptor >> 12 & 0xF);
    label.nameLength = static_cast<uint8_t>(descriptor >> 16 & 0x1F);
    const bool iconOnly = (descriptor >> 21 & 1) != 0;
    label.side = static_cast<uint8_t>(descriptor >> 22 & 3);
    label.styleWord = static_cast<uint16_t>(style << 4 | (iconOnly ? 1 : 0));
  });
  if (!read || !readNames(reader, labels_)) return false;
  applyPriorities(reader, labels_);
  return true;
}

bool CLabelLayer::Parse(std::span<const uint8_t> bytes, const BlockPlacement& placement) {
  ByteReader reader(bytes, 4);
  const bool read = readEntries(reader, 6, placement, labels_, [](ByteReader& in, LabelRecord& label) {
    const uint32_t descriptor = in.u24();
    label.kind = LabelRecord::KindRoadName;
    label.styleWord = static_cast<uint16_t>((descriptor & 0xFFF) << 4);
    label.nameLength = static_cast<uint8_t>(descriptor >> 12 & 0xF);
    label.lineBreak = label.nameLength;
    // The angle counts 256 steps per turn, so 64 is 90 degrees.
    label.angleOrIcon = static_cast<uint16_t>(descriptor >> 16 & 0xFF);
    label.priority = kRoadNamePriority;
  });
  return read && readNames(reader, labels_);
}

bool CRoadSignLayer::Parse(std::span<const uint8_t> bytes, const BlockPlacement& placement) {
  ByteReader reader(bytes, 4);
  const bool read = readEntries(reader, 4, placement, labels_, [](ByteReader& in, LabelRecord& label) {
    const uint8_t head = in.u8();
    label.kind = LabelRecord::KindRoadSign;
    label.nameLength = head & 0xF;
    label.lineBreak = label.nameLength;
    label.side = head >> 4;
    // Head 0x25 is a five-unit name with side 2, hence style 254.
    label.styleWord = static_cast<uint16_t>((252u + label.side) << 4);
    label.priority = kRoadSignPriority;
  });
  return read && readNames(reader, labels_);
}
