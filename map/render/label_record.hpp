#pragma once
// One label candidate: a point of interest, a road name or a road sign. Made by the block
// layers when a block is parsed; shared (std::shared_ptr is the reference count) by the layer
// and every label list that holds it. Used under the engine data lock only.
#include <cstdint>
#include <memory>
#include <vector>

#include "map/render/block_point.hpp"

struct LabelRecord {
  enum Kind : uint8_t { KindPointOfInterest = 1, KindRoadName = 2, KindRoadSign = 3 };
  static constexpr uint16_t kNoIcon = 0xFFFF;

  uint32_t priority = 0;  // smaller is placed first: class << 28 | value
  uint8_t kind = KindPointOfInterest;
  // Point of interest: text side of the icon (0 left, 1 above, 2 right, 3 below); road name:
  // set by placement; road sign: the sign kind.
  uint8_t side = 0;
  uint8_t fontSize = 0;     // filled from the text style when gathered
  uint8_t textFlags = 0;
  uint32_t textColor = 0;
  uint32_t haloColor = 0;
  BlockMapPoint position;
  uint8_t nameLength = 0;   // UTF-16 units
  uint8_t lineBreak = 0;    // units on the first line (points of interest)
  uint16_t styleWord = 0;   // style id << 4, low bit set for an icon-only point of interest
  uint16_t angleOrIcon = kNoIcon;  // road names: 1/256 turns; points of interest: icon index
  std::vector<uint16_t> name;

  uint16_t styleId() const { return static_cast<uint16_t>(styleWord >> 4); }
  bool iconOnly() const { return (styleWord & 1) != 0; }
};

using LabelRecordRef = std::shared_ptr<LabelRecord>;

inline constexpr uint32_t labelPriority(uint32_t priorityClass, uint32_t value) {
  return (priorityClass << 28) + value;
}
