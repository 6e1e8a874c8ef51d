/*
 * Cuts a city's features into the blocks of one level's grid and encodes the blocks as bytes. For
 * each feature the builder works out a mask of sub-levels and the range of blocks it may touch,
 * then converts its points to the steps of each such block. Points are tested against the block,
 * while lines and polygons are clipped, rounded and split into runs. The results gather in a map
 * of layers per block, whose key order is the drawing order. Encoding starts after the last
 * feature, because features with the same key share a layer.
 */
#include "tools/map_data_builder/block_builder.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <tuple>

#include "tools/map_data_builder/block_encoder.hpp"

namespace mapdata {
namespace {

// The highest step in a block: coordinates run from 0 to 4095, and clipping and quantizing both
// hold to this range.
constexpr double kMaxStep = 4095.0;
// The most points splitLongRun leaves in one run.
constexpr size_t kMaxRunPoints = 4095;
// A road gets a name label in a block when a piece this long (in block steps) runs through it.
constexpr double kLabelPieceSteps = 1200.0;

struct XY {
  double x, y;
};

// A feature's geometry in the steps of one block (may lie outside 0..4095 before clipping).
std::vector<XY> toBlockSteps(const std::vector<BlockMapPoint>& points, const BlockPlacement& placement) {
  std::vector<XY> out;
  out.reserve(points.size());
  for (const auto& p : points) {
    // Converting to double before subtracting avoids integer overflow and keeps fractions for the
    // clipping. With origin 8192 and unit 4, x 8202 becomes step 2.5.
    out.push_back({(double(p.x) - placement.originX) / placement.unit, (double(p.y) - placement.originY) / placement.unit});
  }
  return out;
}

// Rounds to the nearest step, then clamps: 4095.7 rounds to 4096 and is stored as 4095, so a point
// accepted just short of 4096 still fits.
BlockXY quantize(XY p) {
  return {static_cast<uint16_t>(std::clamp(std::lround(p.x), 0L, 4095L)),
          static_cast<uint16_t>(std::clamp(std::lround(p.y), 0L, 4095L))};
}

// Neighbouring points that round to the same step are merged, so a tiny shape can shrink to a
// single point; callers check the size afterwards. The first and last points are not compared with
// each other.
Run quantizeRun(const std::vector<XY>& points) {
  Run run;
  for (const XY& p : points) {
    const BlockXY q = quantize(p);
    if (run.empty() || !(run.back() == q)) run.push_back(q);
  }
  return run;
}

// Sutherland-Hodgman against the four edges of the block square.
std::vector<XY> clipPolygon(std::vector<XY> polygon) {
  // Keeps the part of a ring on one side of an edge, adding a crossing point wherever the outline
  // changes sides. An empty ring passes through as empty.
  auto clipEdge = [](const std::vector<XY>& in, auto inside, auto intersect) {
    std::vector<XY> out;
    for (size_t i = 0; i < in.size(); ++i) {
      const XY& current = in[i];
      // For i = 0 this wraps to the last point, so the ring's closing edge is clipped too.
      const XY& previous = in[(i + in.size() - 1) % in.size()];
      if (inside(current)) {
        if (!inside(previous)) out.push_back(intersect(previous, current));
        out.push_back(current);
      } else if (inside(previous)) {
        out.push_back(intersect(previous, current));
      }
    }
    return out;
  };
  auto atX = [](double edge) {
    // The divisor can't be zero: clipEdge asks for a crossing only when a and b lie on different
    // sides of the edge.
    return [edge](XY a, XY b) { return XY{edge, a.y + (b.y - a.y) * (edge - a.x) / (b.x - a.x)}; };
  };
  auto atY = [](double edge) {
    return [edge](XY a, XY b) { return XY{a.x + (b.x - a.x) * (edge - a.y) / (b.y - a.y), edge}; };
  };
  // Each pass works on the result of the one before. A concave shape cut into several parts stays
  // one ring, its parts joined along the block's border.
  polygon = clipEdge(polygon, [](XY p) { return p.x >= 0; }, atX(0));
  if (!polygon.empty()) polygon = clipEdge(polygon, [](XY p) { return p.x <= kMaxStep; }, atX(kMaxStep));
  if (!polygon.empty()) polygon = clipEdge(polygon, [](XY p) { return p.y >= 0; }, atY(0));
  if (!polygon.empty()) polygon = clipEdge(polygon, [](XY p) { return p.y <= kMaxStep; }, atY(kMaxStep));
  return polygon;
}

// Liang-Barsky per segment; consecutive inside segments join into one piece.
std::vector<std::vector<XY>> clipPolyline(const std::vector<XY>& line) {
  std::vector<std::vector<XY>> pieces;
  std::vector<XY> current;
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    const XY a = line[i], b = line[i + 1];
    // The visible part of the segment runs from t0 to t1, as fractions of the way from a to b.
    double t0 = 0, t1 = 1;
    const double dx = b.x - a.x, dy = b.y - a.y;
    bool visible = true;
    // The pairs stand for the limits x >= 0, x <= 4095, y >= 0 and y <= 4095, each written as p *
    // t <= q.
    for (const auto& [p, q] : {std::pair{-dx, a.x}, std::pair{dx, kMaxStep - a.x}, std::pair{-dy, a.y},
                                std::pair{dy, kMaxStep - a.y}}) {
      // The segment runs parallel to this limit, so it is either wholly within it or wholly
      // outside.
      if (p == 0) {
        if (q < 0) visible = false;
      } else {
        const double t = q / p;
        // A negative p means the segment is coming in, which can raise t0; a positive one means it
        // is leaving, which can lower t1. From x -100 to 300, p is -400 and q is -100, so t0
        // becomes 0.25 and the start lands on x 0.
        if (p < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
      }
    }
    if (!visible || t0 > t1) {
      if (current.size() >= 2) pieces.push_back(std::move(current));
      current.clear();
      continue;
    }
    const XY start{a.x + t0 * dx, a.y + t0 * dy};
    const XY end{a.x + t1 * dx, a.y + t1 * dy};
    // A segment that enters from outside begins a new piece. Otherwise its start is the end
    // already stored, and only the new end is added.
    if (current.empty() || t0 > 0) {
      if (current.size() >= 2) pieces.push_back(std::move(current));
      current = {start};
    }
    current.push_back(end);
    // The line leaves the block here, so the piece is closed; joining it to a later entry would
    // draw a false stretch across the block.
    if (t1 < 1) {
      pieces.push_back(std::move(current));
      current.clear();
    }
  }
  if (current.size() >= 2) pieces.push_back(std::move(current));
  return pieces;
}

std::vector<Run> splitLongRun(Run run, bool closed) {
  std::vector<Run> runs;
  if (closed) {
    // A ring can't be cut into open runs without losing its shape, so it is thinned instead by
    // dropping every second point until it fits: 9000 points become 4500, then 2250.
    while (run.size() > kMaxRunPoints) {
      Run thinned;
      for (size_t i = 0; i < run.size(); i += 2) thinned.push_back(run[i]);
      run = std::move(thinned);
    }
    runs.push_back(std::move(run));
    return runs;
  }
  // Neighbouring runs share one point so that the line shows no gap. For 5000 points the runs
  // cover indexes 0 to 4094 and 4094 to 4999. The loop test keeps a lone last point from becoming
  // a run.
  for (size_t start = 0; start + 1 < run.size(); start += kMaxRunPoints - 1) {
    const size_t end = std::min(run.size(), start + kMaxRunPoints);
    runs.emplace_back(run.begin() + static_cast<std::ptrdiff_t>(start), run.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return runs;
}

double pieceLength(const std::vector<XY>& piece) {
  double length = 0;
  for (size_t i = 0; i + 1 < piece.size(); ++i) length += std::hypot(piece[i + 1].x - piece[i].x, piece[i + 1].y - piece[i].y);
  return length;
}

// Midpoint along the piece and the direction there in 1/256 turns, turned to read left to right.
std::pair<XY, uint8_t> labelAnchor(const std::vector<XY>& piece) {
  double remaining = pieceLength(piece) / 2;
  for (size_t i = 0; i + 1 < piece.size(); ++i) {
    const double dx = piece[i + 1].x - piece[i].x, dy = piece[i + 1].y - piece[i].y;
    const double length = std::hypot(dx, dy);
    // Zero-length segments are skipped, as they have no direction and would divide by zero below.
    if (length >= remaining && length > 0) {
      const XY at{piece[i].x + dx * remaining / length, piece[i].y + dy * remaining / length};
      long angle = std::lround(std::atan2(dy, dx) * 128.0 / std::numbers::pi);
      // Brings negative angles into 0 to 255: -64, a quarter turn back, becomes 192.
      angle = ((angle % 256) + 256) % 256;
      // Directions pointing leftwards are turned by half a circle. 128 becomes 0, and 192 becomes
      // 64, so both upright directions end up as 64.
      if (angle > 64 && angle <= 192) angle = (angle + 128) % 256;
      return {at, static_cast<uint8_t>(angle)};
    }
    remaining -= length;
  }
  // Reached when the piece has no length, or when rounding leaves a remainder past the last
  // segment.
  return {piece.front(), 0};
}

// The comparison follows the order of the fields, so order must stay first: it makes a map of
// layers iterate in drawing order. Type comes next because two types can share an order.
struct LayerKey {
  uint8_t order;  // drawing order of the layer types in a block
  uint8_t type;
  uint8_t mask;
  uint16_t style;
  auto operator<=>(const LayerKey&) const = default;
};

// Indexed by layer type, which must be at most 12. Type 10 has order 0 and is drawn first; type 9
// has 11 and comes last.
uint8_t typeOrder(uint8_t type) {
  static constexpr uint8_t order[13] = {1, 2, 9, 10, 4, 5, 6, 3, 7, 11, 0, 7, 8};
  return order[type];
}

// Holds the records of one layer, whatever its type; only the lists belonging to that type are
// filled.
struct LayerContent {
  std::vector<Run> runs;
  // Runs parallel to runs in polygon layers and stays empty in line layers.
  std::vector<uint8_t> high4;
  std::vector<PoiRecord> pois;
  // Runs parallel to pois; an empty entry marks a point without a rank.
  std::vector<std::optional<uint32_t>> ranks;
  std::vector<RoadLabelRecord> labels;
  std::vector<SignRecord> signs;
  std::vector<SegmentRecord> segments;
  std::vector<ArrowRecord> arrows;
  std::vector<BlockXY> lights;
  std::vector<BuildingRecord> buildings;
  std::vector<TrafficRoadRecord> roads;
};

using BlockLayers = std::map<LayerKey, LayerContent>;

// Creates the layer on first use. Features that agree in type, mask and style land in the same
// one.
LayerContent& layerOf(BlockLayers& layers, uint8_t type, uint8_t mask, uint16_t style = 0) {
  return layers[LayerKey{typeOrder(type), type, mask, style}];
}

// Type 3 is missing here because no feature kind maps to it: addShapeFeature derives label layers
// from named lines.
uint8_t layerTypeOf(FeatureKind kind) {
  switch (kind) {
    case FeatureKind::Region: return 0;
    case FeatureKind::Line: return 1;
    case FeatureKind::PointOfInterest: return 2;
    case FeatureKind::RoadSegment: return 4;
    case FeatureKind::RoadArrow: return 5;
    case FeatureKind::TrafficLight: return 6;
    case FeatureKind::LineNoCasing: return 7;
    case FeatureKind::Building: return 8;
    case FeatureKind::RoadSign: return 9;
    case FeatureKind::NamedArea: return 10;
    case FeatureKind::TrafficRoad: return 12;
  }
  return 0;
}

bool isPolygonKind(FeatureKind kind) {
  return kind == FeatureKind::Region || kind == FeatureKind::NamedArea || kind == FeatureKind::Building;
}
bool isPointKind(FeatureKind kind) {
  return kind == FeatureKind::PointOfInterest || kind == FeatureKind::RoadArrow || kind == FeatureKind::TrafficLight ||
         kind == FeatureKind::RoadSign;
}

// The limit counts UTF-16 units, not characters.
std::vector<uint16_t> cut(std::vector<uint16_t> units, size_t maximum) {
  if (units.size() > maximum) units.resize(maximum);
  return units;
}

void addPointFeature(BlockLayers& layers, const Feature& feature, uint8_t mask, BlockXY at) {
  switch (feature.kind) {
    case FeatureKind::PointOfInterest: {
      LayerContent& layer = layerOf(layers, 2, mask);
      PoiRecord poi;
      poi.style = feature.style;
      poi.position = at;
      poi.name = cut(utf16Of(feature.name), 30);
      const size_t length = poi.name.size();
      // Names of up to 15 units stay on one line, with the break at their end. Longer ones are
      // halved with the odd unit on the first line: 21 breaks after 11, and the maximum of 30
      // after 15.
      poi.lineBreak = static_cast<uint8_t>(length <= 15 ? length : (length + 1) / 2);
      poi.iconOnly = feature.iconOnly;
      poi.side = feature.side;
      layer.pois.push_back(std::move(poi));
      layer.ranks.push_back(feature.rank);
      break;
    }
    case FeatureKind::RoadArrow:
      layerOf(layers, 5, mask).arrows.push_back({feature.direction, at});
      break;
    case FeatureKind::TrafficLight:
      layerOf(layers, 6, mask).lights.push_back(at);
      break;
    case FeatureKind::RoadSign:
      layerOf(layers, 9, mask).signs.push_back({feature.signKind, at, cut(utf16Of(feature.name), 15)});
      break;
    default:
      break;
  }
}

void addShapeFeature(BlockLayers& layers, const Feature& feature, uint8_t mask, uint8_t labelMask,
                     const std::vector<XY>& steps) {
  const uint8_t type = layerTypeOf(feature.kind);
  if (isPolygonKind(feature.kind)) {
    Run ring = quantizeRun(clipPolygon(steps));
    // The closing point is dropped when it repeats the first; what remains needs three points to
    // enclose an area.
    if (ring.size() >= 2 && ring.front() == ring.back()) ring.pop_back();
    if (ring.size() < 3) return;
    for (Run& run : splitLongRun(std::move(ring), true)) {
      if (feature.kind == FeatureKind::Building) {
        layerOf(layers, type, mask).buildings.push_back({feature.height, std::move(run)});
      } else {
        // Only regions are separated by style. Named areas share one layer per mask and carry
        // their kind in high4 instead.
        LayerContent& layer = layerOf(layers, type, mask, feature.kind == FeatureKind::Region ? feature.style : 0);
        layer.runs.push_back(std::move(run));
        layer.high4.push_back(feature.kind == FeatureKind::NamedArea ? feature.areaKind : 0);
      }
    }
    return;
  }
  const auto pieces = clipPolyline(steps);
  // All parts of a traffic road within this block are collected into one record, even when
  // clipping cut it into several pieces.
  TrafficRoadRecord road{feature.roadId, {}};
  for (const auto& piece : pieces) {
    Run run = quantizeRun(piece);
    // A piece that merely touches a corner or rounds to one step has no line left to draw.
    if (run.size() < 2) continue;
    for (Run& part : splitLongRun(std::move(run), false)) {
      switch (feature.kind) {
        case FeatureKind::Line:
        case FeatureKind::LineNoCasing:
          layerOf(layers, type, mask, feature.style).runs.push_back(std::move(part));
          break;
        case FeatureKind::RoadSegment:
          layerOf(layers, type, mask).segments.push_back({feature.style, std::move(part)});
          break;
        case FeatureKind::TrafficRoad:
          road.parts.push_back({feature.partKind, std::move(part)});
          break;
        default:
          break;
      }
    }
  }
  if (feature.kind == FeatureKind::TrafficRoad && !road.parts.empty()) {
    layerOf(layers, type, mask).roads.push_back(std::move(road));
  }
  // Labels have their own mask, so a name may appear on fewer sub-levels than its line. The test
  // for empty pieces also guards the dereference of the longest one below.
  if (labelMask == 0 || feature.name.empty() || pieces.empty()) return;
  const auto longest = std::max_element(pieces.begin(), pieces.end(),
                                        [](auto& a, auto& b) { return pieceLength(a) < pieceLength(b); });
  // Lengths are measured on the clipped pieces, so a long road gets no label in a block it barely
  // crosses, and at most one label in any block.
  if (pieceLength(*longest) < kLabelPieceSteps) return;
  const auto [at, angle] = labelAnchor(*longest);
  layerOf(layers, 3, labelMask).labels.push_back({feature.labelStyle, angle, quantize(at), cut(utf16Of(feature.name), 15)});
}

std::vector<uint8_t> encodeLayer(const LayerKey& key, const LayerContent& content) {
  switch (key.type) {
    case 0:
    case 1:
    case 7:
    case 10:
      return encodeRunsLayer(key.type, key.mask, key.style, content.runs, content.high4);
    case 2: {
      std::optional<std::vector<uint32_t>> ranks;
      // Ranks are passed on only if at least one point has one. The others then get 0x0FFFFFFF,
      // which keeps the list aligned with the points.
      if (std::any_of(content.ranks.begin(), content.ranks.end(), [](auto& r) { return r.has_value(); })) {
        ranks.emplace();
        for (const auto& rank : content.ranks) ranks->push_back(rank.value_or(0x0FFFFFFF));
      }
      return encodePointLayer(key.mask, content.pois, ranks);
    }
    case 3: return encodeLabelLayer(key.mask, content.labels);
    case 4: return encodeSegmentsLayer(key.mask, content.segments);
    case 5: return encodeArrowLayer(key.mask, content.arrows);
    case 6: return encodeLightLayer(key.mask, content.lights);
    case 8: return encodeBuildingLayer(key.mask, content.buildings);
    case 9: return encodeSignLayer(key.mask, content.signs);
    case 12: return encodeTrafficLayer(key.mask, content.roads);
    default: return {};
  }
}

struct FeatureBounds {
  int64_t minX, minY, maxX, maxY;
};

FeatureBounds boundsOf(const Feature& feature) {
  // Starts inside out so that the first point sets all four sides; a feature without points would
  // keep these extremes, so the caller skips those first.
  FeatureBounds b{INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
  for (const auto& p : feature.points) {
    b.minX = std::min<int64_t>(b.minX, p.x);
    b.minY = std::min<int64_t>(b.minY, p.y);
    b.maxX = std::max<int64_t>(b.maxX, p.x);
    b.maxY = std::max<int64_t>(b.maxY, p.y);
  }
  return b;
}

}  // namespace

// Bit i is set when the level's i-th sub-level lies in the range, both ends included. Sub-levels
// 10, 11 and 12 with a range of 11 to 14 give 6. A range whose minimum exceeds its maximum gives
// 0.
uint8_t subLevelMask(const LevelEntry& level, int minLevel, int maxLevel) {
  uint8_t mask = 0;
  const int levels[3] = {level.level0, level.level1, level.level2};
  for (int i = 0; i < 3; ++i) {
    if (levels[i] >= minLevel && levels[i] <= maxLevel) mask |= static_cast<uint8_t>(1 << i);
  }
  return mask;
}

std::map<int32_t, std::vector<uint8_t>> buildLevelBlocks(const CityPlan& city, const LevelEntry& level) {
  CityEntry entry;
  entry.rect = city.rect;
  entry.minLevel = city.minLevel;
  entry.maxLevel = city.maxLevel;
  entry.name = "city";
  const CityGrid grid = cityGrid(entry, level);
  std::map<int32_t, BlockLayers> blocks;
  if (grid.columns == 0 || !cityHasLevel(entry, level)) return {};
  for (const Feature& feature : city.features) {
    // The feature's range is narrowed to the city's, so a feature never shows on sub-levels the
    // city lacks.
    const uint8_t mask = subLevelMask(level, std::max(feature.minLevel, city.minLevel), std::min(feature.maxLevel, city.maxLevel));
    if (mask == 0 || feature.points.empty()) continue;
    const uint8_t labelMask =
        subLevelMask(level, std::max(feature.minLevel, feature.labelMinLevel), std::min(feature.maxLevel, city.maxLevel));
    const FeatureBounds bounds = boundsOf(feature);
    const int64_t size = grid.size;
    // Division truncates toward zero, so -5 / 100 gives 0 although the point lies in column -1;
    // taking one off covers that. For positive values it merely adds a candidate block that
    // clipping leaves empty.
    const int64_t firstColumn = std::max<int64_t>(grid.firstColumn, bounds.minX / size - 1);
    const int64_t lastColumn = std::min<int64_t>(grid.firstColumn + grid.columns - 1, bounds.maxX / size);
    const int64_t firstRow = std::max<int64_t>(grid.firstRow, bounds.minY / size - 1);
    const int64_t lastRow = std::min<int64_t>(grid.firstRow + grid.rows - 1, bounds.maxY / size);
    for (int64_t row = firstRow; row <= lastRow; ++row) {
      for (int64_t column = firstColumn; column <= lastColumn; ++column) {
        const BlockPlacement placement{static_cast<int32_t>(column * size), static_cast<int32_t>(row * size),
                                       int32_t{1} << level.shift};
        const auto steps = toBlockSteps(feature.points, placement);
        const int32_t number = grid.blockNumber(static_cast<int32_t>(column), static_cast<int32_t>(row));
        if (isPointKind(feature.kind)) {
          // Only the first point of a point feature counts.
          const XY p = steps.front();
          // The upper bound is exclusive at 4096, not 4095, so a point in the last fraction of a
          // step is kept and clamped by quantize.
          if (p.x < 0 || p.y < 0 || p.x >= kMaxStep + 1 || p.y >= kMaxStep + 1) continue;
          addPointFeature(blocks[number], feature, mask, quantize(p));
        } else {
          addShapeFeature(blocks[number], feature, mask, labelMask, steps);
        }
      }
    }
  }
  std::map<int32_t, std::vector<uint8_t>> encoded;
  for (const auto& [number, layers] : blocks) {
    std::vector<std::vector<uint8_t>> layerBytes;
    // The map yields layers by LayerKey, which puts them into the block in drawing order.
    for (const auto& [key, content] : layers) layerBytes.push_back(encodeLayer(key, content));
    // addShapeFeature's block entry is created before clipping, so a block the shape misses can
    // end up without layers; it is left out of the result.
    if (!layerBytes.empty()) encoded[number] = encodeBlock(layerBytes);
  }
  return encoded;
}

}  // namespace mapdata
