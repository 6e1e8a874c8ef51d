/*
 * Turns a layer's bytes into runs of points and its style numbers into style records. Parse comes
 * first and stores the numbers; ResolveStyles then looks them up for one display level and can run
 * again when the level changes. Regions and lines have one style for the layer, named areas one
 * for each polygon.
 */
#include "map/render/area_layers.hpp"

#include "core/base/byte_reader.hpp"
#include "map/render/style_manager.hpp"

namespace {
constexpr uint16_t kLow12 = 0x0FFF;
}

bool parsePointRunsLayer(std::span<const uint8_t> bytes, const BlockPlacement& placement, PointRuns& runs,
                         std::vector<uint16_t>& headers) {
  ByteReader reader(bytes, 4);
  const uint32_t count = reader.u32();
  // Checked before the resize, so a bad count cannot cause a huge allocation. In 32 bits a count
  // of 0x80000000 doubled would wrap to 0 and pass.
  if (!reader.ok() || uint64_t{count} * 2 > reader.remaining()) return false;
  headers.resize(count);
  for (auto& header : headers) header = reader.u16();
  for (const uint16_t header : headers) {
    if (!readPointList(reader, header & kLow12, placement, runs.points)) return false;
    runs.endRun();
  }
  return reader.ok();
}

namespace {
uint16_t layerStyleId(std::span<const uint8_t> bytes) {
  // Bytes 0x34, 0xA2 give 0xA234, and the mask leaves 0x234. Callers check the size first.
  return static_cast<uint16_t>((bytes[2] | bytes[3] << 8) & kLow12);
}
}  // namespace

bool CRegionLayer::Parse(std::span<const uint8_t> bytes, const BlockPlacement& placement) {
  if (bytes.size() < 8) return false;
  styleId_ = layerStyleId(bytes);
  std::vector<uint16_t> headers;
  return parsePointRunsLayer(bytes, placement, polygons_, headers);
}

void CRegionLayer::ResolveStyles(int displayLevel, StyleManager& styles) {
  colorStyle_ = styles.Get(styleKey(StyleKindColor, styleId_), displayLevel);
}

bool CLineLayer::Parse(std::span<const uint8_t> bytes, const BlockPlacement& placement) {
  if (bytes.size() < 8) return false;
  styleId_ = layerStyleId(bytes);
  std::vector<uint16_t> headers;
  return parsePointRunsLayer(bytes, placement, polylines_, headers);
}

void CLineLayer::ResolveStyles(int displayLevel, StyleManager& styles) {
  lineStyle_ = styles.Get(styleKey(StyleKindLine, styleId_), displayLevel);
}

bool CNameAreaRegionLayer::Parse(std::span<const uint8_t> bytes, const BlockPlacement& placement) {
  if (bytes.size() < 8) return false;
  std::vector<uint16_t> headers;
  if (!parsePointRunsLayer(bytes, placement, polygons_, headers)) return false;
  areaKinds_.reserve(headers.size());
  // A header of 0x3005 is kind 3 with 5 points. Kinds keep the order of the polygons.
  for (const uint16_t header : headers) areaKinds_.push_back(static_cast<uint8_t>(header >> 12));
  return true;
}

void CNameAreaRegionLayer::ResolveStyles(int displayLevel, StyleManager& styles) {
  // Without this a second call would append, and entry i would no longer belong to polygon i.
  colorStyles_.clear();
  for (const uint8_t kind : areaKinds_) {
    colorStyles_.push_back(styles.Get(styleKey(StyleKindColor, kStyleColorNamedAreaBase | kind), displayLevel));
  }
}
