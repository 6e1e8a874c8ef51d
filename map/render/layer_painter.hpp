#pragma once
// Draws the collected layers of one tile into the configuration's canvas, in the map's order:
// named areas, regions, lines by road class with casings, road segments, lines without casing,
// arrows, the lines of style 200 and above, traffic lights. Keeps its scratch buffers between
// tiles. Used under the engine data lock.
#include <vector>

#include "map/render/map_affine.hpp"
#include "map/render/render_content.hpp"

class CLineLayer;
class CRoadSegmentsLayer;
class StyleManager;
struct StyleRecord;

class CLayerPainter {
 public:
  // The icon that marks a traffic light in the point-of-interest atlas.
  static constexpr int kTrafficLightIcon = 125;

  // The road class a line style sorts by (smaller is drawn first).
  static int LineClass(uint16_t styleId);
  // Pen widths of a line style's casing and fill at a render level and screen scale.
  static int CasingWidth(const StyleRecord& style, int renderLevel, int scale);
  static int FillWidth(const StyleRecord& style, int renderLevel);

  void Draw(const CRenderContent& content, const map_render_config_t& config, const ZGBitmap* iconAtlas);
  // The coarse fallback: only region polygons, each cut to the tile before it is filled.
  void DrawRegionsClipped(const CRenderContent& content, const map_render_config_t& config);

 private:
  std::span<const CanvasPoint> toDevice(const map_render_config_t& config, std::span<const BlockMapPoint> points,
                                        bool close);
  void fillPolygons(const map_render_config_t& config, const PointRuns& runs, uint32_t color);
  void drawLineGroup(const map_render_config_t& config, size_t from, size_t to, bool withCasing);
  void drawLines(const map_render_config_t& config, bool highStyles);
  void strokeLine(const map_render_config_t& config, const CLineLayer& layer, bool casing);
  void drawRoadSegments(const map_render_config_t& config, const CRoadSegmentsLayer& layer);
  void drawArrows(const CRenderContent& content, const map_render_config_t& config);
  void drawLights(const CRenderContent& content, const map_render_config_t& config, const ZGBitmap* atlas);

  std::vector<CanvasPoint> scratch_;
  std::vector<const CLineLayer*> sortedLines_;
  std::vector<ClipPoint> clipIn_, clipOut_, clipWork_;
};
