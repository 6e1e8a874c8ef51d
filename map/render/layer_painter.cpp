/*
 * Paints one tile onto the canvas in a fixed order, turning map points into tile pixels just
 * before a shape is drawn. Draw fills the polygons, sorts the line layers by road class into
 * sortedLines_ and strokes them in two passes, with road segments, uncased lines and arrows in
 * between. Converted points pass through the shared buffer scratch_, so a span must be used up
 * before the next conversion. DrawRegionsClipped is a separate path that fills region polygons
 * alone, after cutting them to the tile.
 */
#include "map/render/layer_painter.hpp"

#include <algorithm>

#include "map/render/area_layers.hpp"
#include "map/render/fixed_trig.hpp"
#include "map/render/road_layers.hpp"
#include "map/render/style_manager.hpp"

namespace {

// Line widths grow at the closest levels.
int widthFactor(int renderLevel) { return renderLevel >= 20 ? 4 : renderLevel == 19 ? 2 : 1; }

// Lines from this style id on wait until the arrows are drawn, and so cover them.
constexpr int kHighStyleFirst = 200;
// Margin in pixels around the tile within which an arrow is still drawn. At scale 2 and level 20
// an outline reaches about 31 pixels from its position, so 256 is ample.
constexpr int kArrowReach = 256;

}  // namespace

// Turns a style id into a sort key. Ids 7 to 18 are reordered, so id 17 (class 8) is drawn before
// id 7 (class 18); ids 12 and 13 share a class, as do 15 and 16, and so form one group. Other ids
// are their own class.
int CLayerPainter::LineClass(uint16_t id) {
  switch (id) {
    case 7: return 18;
    case 8: return 16;
    case 9: return 17;
    case 10: return 15;
    case 11: return 14;
    case 12:
    case 13: return 12;
    case 14: return 11;
    case 15:
    case 16: return 9;
    case 17: return 8;
    case 18: return 7;
    default: return id;
  }
}

// The casing lies under the fill and must be wider. Width 4 at level 19 and scale 2 gives 2 * 5 +
// 1 + 1 = 12 against a fill of 8, so 2 pixels show on either side.
int CLayerPainter::CasingWidth(const StyleRecord& style, int renderLevel, int scale) {
  return widthFactor(renderLevel) * (style.width + 1) + 1 + (scale == 2 ? 1 : 0);
}

int CLayerPainter::FillWidth(const StyleRecord& style, int renderLevel) { return widthFactor(renderLevel) * style.width; }

// The returned span points into scratch_ and is overwritten by the next call. The buffer may be
// longer than this shape, so the span's length comes from needed, which counts the repeated first
// point of a closed ring.
std::span<const CanvasPoint> CLayerPainter::toDevice(const map_render_config_t& config,
                                                    std::span<const BlockMapPoint> points, bool close) {
  const size_t needed = points.size() + (close ? 1 : 0);
  if (scratch_.size() < needed) scratch_.resize(needed);
  CMapAffine::GeoToDev(config, points, scratch_.data());
  if (close && !points.empty()) scratch_[points.size()] = scratch_[0];
  return {scratch_.data(), needed};
}

void CLayerPainter::fillPolygons(const map_render_config_t& config, const PointRuns& runs, uint32_t color) {
  if (!colorIsDrawn(color)) return;
  RasterCanvas& canvas = *config.canvas;
  canvas.setFillColor(color);
  for (size_t i = 0; i < runs.count(); ++i) canvas.fillPolygon(toDevice(config, runs.run(i), true));
}

void CLayerPainter::strokeLine(const map_render_config_t& config, const CLineLayer& layer, bool casing) {
  const StyleRecord* style = layer.lineStyle();
  if (!style) return;
  RasterCanvas& canvas = *config.canvas;
  if (casing) {
    if (!layer.hasCasing() || !colorIsDrawn(style->casingColor)) return;
    canvas.setPen(style->casingColor, CasingWidth(*style, config.level, config.scale));
  } else {
    if (!colorIsDrawn(style->fillColor)) return;
    canvas.setPen(style->fillColor, FillWidth(*style, config.level));
    // Dashes apply to the fill pass only, and both lengths must be nonzero; otherwise the line is
    // solid.
    if (style->dashOn != 0 && style->dashOff != 0) {
      const uint8_t runs[2] = {style->dashOn, style->dashOff};
      canvas.setLineMode(CanvasLineDashed, runs);
    }
  }
  const PointRuns& lines = layer.polylines();
  for (size_t i = 0; i < lines.count(); ++i) canvas.drawPolyline(toDevice(config, lines.run(i), false));
  // The canvas keeps its line mode, so without this reset the strokes after a dashed layer would
  // be dashed too.
  canvas.setLineMode(CanvasLineSolid);
}

// Covers the half-open range [from, to) of sortedLines_. Fills wait for the last casing, so where
// two lines of the group cross, neither casing cuts through the other's fill.
void CLayerPainter::drawLineGroup(const map_render_config_t& config, size_t from, size_t to, bool withCasing) {
  if (withCasing) {
    for (size_t i = from; i < to; ++i) strokeLine(config, *sortedLines_[i], true);
  }
  for (size_t i = from; i < to; ++i) strokeLine(config, *sortedLines_[i], false);
}

void CLayerPainter::drawLines(const map_render_config_t& config, bool highStyles) {
  // Above level 16 the ordinary lines draw all casings, then all fills; otherwise, and for the
  // lines of style 200 and above, each road class gets its casings and then its fills.
  if (!highStyles && config.level > 16) {
    // The scan may stop at the first high style because the sort puts those last: their class is
    // the id itself, while lower ids map to classes below 200.
    size_t end = 0;
    while (end < sortedLines_.size() && sortedLines_[end]->styleId() < kHighStyleFirst) ++end;
    drawLineGroup(config, 0, end, true);
    return;
  }
  // Walks runs of equal class, relying on the order made in Draw. Styles 17, 15 and 16 have
  // classes 8, 9 and 9 and give the groups [0, 1) and [1, 3). Runs on the other side of style 200
  // are stepped over.
  size_t i = 0;
  while (i < sortedLines_.size()) {
    const bool high = sortedLines_[i]->styleId() >= kHighStyleFirst;
    const int cls = LineClass(sortedLines_[i]->styleId());
    size_t j = i;
    while (j < sortedLines_.size() && LineClass(sortedLines_[j]->styleId()) == cls &&
           (sortedLines_[j]->styleId() >= kHighStyleFirst) == high) {
      ++j;
    }
    if (high == highStyles) drawLineGroup(config, i, j, true);
    i = j;
  }
}

void CLayerPainter::drawRoadSegments(const map_render_config_t& config, const CRoadSegmentsLayer& layer) {
  RasterCanvas& canvas = *config.canvas;
  const PointRuns& segments = layer.segments();
  const auto& styles = layer.lineStyles();
  // Segment i is drawn with style i, so the shorter of the two lists sets the limit.
  const size_t count = std::min(segments.count(), styles.size());
  for (size_t i = 0; i < count; ++i) {
    const StyleRecord* style = styles[i];
    if (!style || !colorIsDrawn(style->casingColor)) continue;
    canvas.setPen(style->casingColor, CasingWidth(*style, config.level, config.scale));
    canvas.drawPolylineWithoutStartCaps(toDevice(config, segments.run(i), false));
  }
  for (size_t i = 0; i < count; ++i) {
    const StyleRecord* style = styles[i];
    if (!style || !colorIsDrawn(style->fillColor)) continue;
    canvas.setPen(style->fillColor, FillWidth(*style, config.level));
    canvas.drawPolylineWithEndFlags(toDevice(config, segments.run(i), false));
  }
}

void CLayerPainter::drawArrows(const CRenderContent& content, const map_render_config_t& config) {
  static constexpr int kArrow[8][2] = {{-7, 1}, {1, 1}, {1, 3}, {7, 0}, {1, -3}, {1, -1}, {-7, -1}, {0, 0}};
  const int s = config.level >= 20 ? 460 : config.level == 19 ? 358 : 256;
  // Pixels per unit in 1/256 steps, truncated.
  const int64_t factor = static_cast<int64_t>(config.scale * s * 1.2);
  RasterCanvas& canvas = *config.canvas;
  FixedPoint outline[8];
  for (const ILayer* base : content.layers(LayerTypeRoadArrow)) {
    const auto& layer = static_cast<const CRoadArrowLayer&>(*base);
    const StyleRecord* style = layer.colorStyle();
    if (!style || !colorIsDrawn(style->color)) continue;
    for (const RoadArrow& arrow : layer.arrows()) {
      const CanvasPoint at = CMapAffine::GeoToDev(config, arrow.position.x, arrow.position.y);
      // An arrow is a few pixels long: one far off the tile cannot reach it (and would not fit 16.16).
      if (at.x < -kArrowReach || at.y < -kArrowReach || at.x > config.width + kArrowReach ||
          at.y > config.height + kArrowReach) {
        continue;
      }
      const int64_t c = fixedCos(2 * arrow.direction), sn = fixedSin(2 * arrow.direction);
      for (int i = 0; i < 8; ++i) {
        const int64_t x = kArrow[i][0], y = kArrow[i][1];
        // Rotates the outline point; the sine and cosine carry 16 fraction bits, so the products
        // do too and need only the pixel factor before they are added to the position.
        const int64_t rx = x * c + y * sn, ry = y * c - x * sn;  // 16.16 units
        outline[i] = {static_cast<int32_t>(int64_t{at.x} * 65536 + rx * factor / 256),
                      static_cast<int32_t>(int64_t{at.y} * 65536 + ry * factor / 256)};
      }
      canvas.fillPolygonFixed(outline, style->color);
    }
  }
}

void CLayerPainter::drawLights(const CRenderContent& content, const map_render_config_t& config, const ZGBitmap* atlas) {
  if (!atlas || atlas->cellSize <= 0) return;
  // The atlas shape decides the index: a square one is taken as a single icon, another as the
  // point-of-interest atlas.
  const int icon = atlas->width == atlas->height ? 0 : kTrafficLightIcon;
  for (const ILayer* base : content.layers(LayerTypeTrafficLight)) {
    for (const BlockMapPoint& light : static_cast<const CTrafficLightLayer&>(*base).lights()) {
      const CanvasPoint at = CMapAffine::GeoToDev(config, light.x, light.y);
      config.canvas->drawIcon(*atlas, at.x, at.y, icon);
    }
  }
}

void CLayerPainter::Draw(const CRenderContent& content, const map_render_config_t& config, const ZGBitmap* iconAtlas) {
  if (!config.canvas) return;
  for (const ILayer* base : content.layers(LayerTypeNameAreaRegion)) {
    const auto& layer = static_cast<const CNameAreaRegionLayer&>(*base);
    const PointRuns& polygons = layer.polygons();
    const auto& styles = layer.colorStyles();
    for (size_t i = 0; i < polygons.count() && i < styles.size(); ++i) {
      if (!styles[i] || !colorIsDrawn(styles[i]->color)) continue;
      config.canvas->setFillColor(styles[i]->color);
      config.canvas->fillPolygon(toDevice(config, polygons.run(i), true));
    }
  }
  for (const ILayer* base : content.layers(LayerTypeRegion)) {
    const auto& layer = static_cast<const CRegionLayer&>(*base);
    if (layer.colorStyle()) fillPolygons(config, layer.polygons(), layer.colorStyle()->color);
  }

  // Holds plain pointers into content, so it is rebuilt on each call and must not be read outside
  // Draw.
  sortedLines_.clear();
  for (const ILayer* base : content.layers(LayerTypeLine)) sortedLines_.push_back(static_cast<const CLineLayer*>(base));
  // A stable insertion sort: a tile has few line layers, and it needs no buffer.
  for (size_t i = 1; i < sortedLines_.size(); ++i) {
    const CLineLayer* line = sortedLines_[i];
    const int cls = LineClass(line->styleId());
    size_t j = i;
    // The strict comparison leaves layers of equal class in content order. Ids 7, 17 and 15 have
    // classes 18, 8 and 9 and end up as 17, 15, 7.
    for (; j > 0 && LineClass(sortedLines_[j - 1]->styleId()) > cls; --j) sortedLines_[j] = sortedLines_[j - 1];
    sortedLines_[j] = line;
  }
  drawLines(config, false);

  for (const ILayer* base : content.layers(LayerTypeRoadSegments)) {
    drawRoadSegments(config, static_cast<const CRoadSegmentsLayer&>(*base));
  }
  for (const ILayer* base : content.layers(LayerTypeLineWithoutCasing)) {
    strokeLine(config, static_cast<const CLineLayer&>(*base), false);
  }
  drawArrows(content, config);
  drawLines(config, true);
  drawLights(content, config, iconAtlas);
}

void CLayerPainter::DrawRegionsClipped(const CRenderContent& content, const map_render_config_t& config) {
  if (!config.canvas) return;
  const ClipRectangle tile{0, 0, config.width, config.height};
  for (const ILayer* base : content.layers(LayerTypeRegion)) {
    const auto& layer = static_cast<const CRegionLayer&>(*base);
    const StyleRecord* style = layer.colorStyle();
    if (!style || !colorIsDrawn(style->color)) continue;
    config.canvas->setFillColor(style->color);
    const PointRuns& polygons = layer.polygons();
    for (size_t i = 0; i < polygons.count(); ++i) {
      const auto device = toDevice(config, polygons.run(i), true);
      clipIn_.clear();
      for (const auto& p : device) clipIn_.push_back({p.x, p.y});
      if (!clipPolygonToRectangle(clipIn_, tile, clipOut_, clipWork_)) continue;
      // device points into scratch_, which may be reused only because its points are already
      // copied to clipIn_.
      scratch_.clear();
      for (const auto& p : clipOut_) scratch_.push_back({p.x, p.y});
      config.canvas->fillPolygon(scratch_);
    }
  }
}
