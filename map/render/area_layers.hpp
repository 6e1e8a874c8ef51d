#pragma once
// Layers of polygons and polylines under one style: filled regions (type 0), lines with and
// without casing (types 1 and 7), and named areas whose colour follows each polygon's kind (10).
// Parsed and used under the engine data lock.
#include <vector>

#include "map/render/i_layer.hpp"
#include "map/render/style_records.hpp"

class CRegionLayer : public ILayer {
 public:
  using ILayer::ILayer;
  bool Parse(std::span<const uint8_t> bytes, const BlockPlacement& placement) override;
  void ResolveStyles(int displayLevel, StyleManager& styles) override;

  uint16_t styleId() const { return styleId_; }
  const PointRuns& polygons() const { return polygons_; }
  const StyleRecord* colorStyle() const { return colorStyle_; }

 protected:
  uint16_t styleId_ = 0;
  PointRuns polygons_;
  const StyleRecord* colorStyle_ = nullptr;
};

class CLineLayer : public ILayer {
 public:
  using ILayer::ILayer;
  bool Parse(std::span<const uint8_t> bytes, const BlockPlacement& placement) override;
  void ResolveStyles(int displayLevel, StyleManager& styles) override;

  uint16_t styleId() const { return styleId_; }
  const PointRuns& polylines() const { return polylines_; }
  const StyleRecord* lineStyle() const { return lineStyle_; }
  bool hasCasing() const { return type() != LayerTypeLineWithoutCasing; }

 private:
  uint16_t styleId_ = 0;
  PointRuns polylines_;
  const StyleRecord* lineStyle_ = nullptr;
};

class CNameAreaRegionLayer : public ILayer {
 public:
  using ILayer::ILayer;
  bool Parse(std::span<const uint8_t> bytes, const BlockPlacement& placement) override;
  void ResolveStyles(int displayLevel, StyleManager& styles) override;

  const PointRuns& polygons() const { return polygons_; }
  const std::vector<uint8_t>& areaKinds() const { return areaKinds_; }
  const std::vector<const StyleRecord*>& colorStyles() const { return colorStyles_; }

 private:
  PointRuns polygons_;
  std::vector<uint8_t> areaKinds_;
  std::vector<const StyleRecord*> colorStyles_;
};

// Reads "u32 count at 4, then count u16 headers, then the point lists", the shape shared by the
// polygon and polyline layers. Each run's point count is the low 12 bits of its header; the
// headers are handed back for the bits the layer gives other meanings.
bool parsePointRunsLayer(std::span<const uint8_t> bytes, const BlockPlacement& placement, PointRuns& runs,
                         std::vector<uint16_t>& headers);
