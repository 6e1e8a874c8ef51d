/*
 * Holds the decoded records of four layer types behind read-only accessors. Parse fills a layer
 * first; the segment and arrow layers then need ResolveStyles before their style pointers are
 * read, and again when the display level changes. Those pointers belong to the StyleManager and go
 * stale when it loads another table.
 */
#pragma once
// Road furniture: road segments each with its own line style (type 4), direction arrows (5),
// traffic lights (6) and the road geometry that real-time traffic colours (12).
// Parsed and used under the engine data lock.
#include <vector>

#include "map/render/i_layer.hpp"
#include "map/render/style_records.hpp"

class CRoadSegmentsLayer : public ILayer {
 public:
  using ILayer::ILayer;
  bool Parse(std::span<const uint8_t> bytes, const BlockPlacement& placement) override;
  void ResolveStyles(int displayLevel, StyleManager& styles) override;

  const PointRuns& segments() const { return segments_; }
  const std::vector<uint16_t>& styleIds() const { return styleIds_; }
  // Parallel to styleIds() and to the runs of segments(); empty until ResolveStyles has run.
  const std::vector<const StyleRecord*>& lineStyles() const { return lineStyles_; }

 private:
  PointRuns segments_;
  std::vector<uint16_t> styleIds_;
  std::vector<const StyleRecord*> lineStyles_;
};

struct RoadArrow {
  uint8_t direction = 0;  // 256 steps per turn
  BlockMapPoint position;
};

class CRoadArrowLayer : public ILayer {
 public:
  using ILayer::ILayer;
  bool Parse(std::span<const uint8_t> bytes, const BlockPlacement& placement) override;
  void ResolveStyles(int displayLevel, StyleManager& styles) override;

  const std::vector<RoadArrow>& arrows() const { return arrows_; }
  const StyleRecord* colorStyle() const { return colorStyle_; }

 private:
  std::vector<RoadArrow> arrows_;
  // One colour serves all arrows of the layer; null until ResolveStyles has run.
  const StyleRecord* colorStyle_ = nullptr;
};

// Has no styles to resolve: the layer is nothing but positions.
class CTrafficLightLayer : public ILayer {
 public:
  using ILayer::ILayer;
  bool Parse(std::span<const uint8_t> bytes, const BlockPlacement& placement) override;
  const std::vector<BlockMapPoint>& lights() const { return lights_; }

 private:
  std::vector<BlockMapPoint> lights_;
};

struct TrafficRoad {
  uint32_t roadId = 0;  // 20 bits
  // As stored in the data; it is not compared with the points actually read.
  uint16_t totalPoints = 0;
  // Entry i is the kind of run i in parts.
  std::vector<uint8_t> partKinds;
  PointRuns parts;
};

class CRoadTrafficLayer : public ILayer {
 public:
  using ILayer::ILayer;
  bool Parse(std::span<const uint8_t> bytes, const BlockPlacement& placement) override;
  const std::vector<TrafficRoad>& roads() const { return roads_; }

 private:
  std::vector<TrafficRoad> roads_;
};
