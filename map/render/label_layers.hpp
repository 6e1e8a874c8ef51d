#pragma once
// Layers whose objects become label candidates: points of interest (type 2), road names (3)
// and road signs (9). Their records are placed on screen by the label pass, never drawn into tiles.
// Parsed and used under the engine data lock.
#include <vector>

#include "map/render/i_layer.hpp"
#include "map/render/label_record.hpp"

class CLabelRecordLayer : public ILayer {
 public:
  using ILayer::ILayer;
  const std::vector<LabelRecordRef>& labels() const { return labels_; }

 protected:
  std::vector<LabelRecordRef> labels_;
};

// Priority classes of the label pass (class << 28 | value; smaller is placed first).
inline constexpr uint32_t kRoadNamePriority = 3u << 28;
inline constexpr uint32_t kRoadSignPriority = 5u << 28;

class CPointLayer : public CLabelRecordLayer {
 public:
  using CLabelRecordLayer::CLabelRecordLayer;
  bool Parse(std::span<const uint8_t> bytes, const BlockPlacement& placement) override;

  // Priority of a point of a given style without a ranking block, and with a rank.
  static uint32_t defaultPriority(uint16_t styleId);
  static uint32_t rankedPriority(uint16_t styleId, uint32_t rank);
};

class CLabelLayer : public CLabelRecordLayer {
 public:
  using CLabelRecordLayer::CLabelRecordLayer;
  bool Parse(std::span<const uint8_t> bytes, const BlockPlacement& placement) override;
};

class CRoadSignLayer : public CLabelRecordLayer {
 public:
  using CLabelRecordLayer::CLabelRecordLayer;
  bool Parse(std::span<const uint8_t> bytes, const BlockPlacement& placement) override;
};
