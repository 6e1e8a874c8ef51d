/*
 * Turns a route's geographic points into a coloured, simplified polyline for the current map
 * scale, and answers taps on it. The constructor cuts the points into lines; prepare decides per
 * frame which line caches are out of date, refills those in view through rebuildCache and joins
 * them through rebuildVertices. Caches and vertices are offsets from origin_, so origin_ may move
 * only when the caches are cleared with it. hitTest reads the vertices of the last prepare and
 * finds nothing before the first one.
 */
#include "map/engine/gl_route_overlay.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/coordinate_transformer.hpp"
#include "map/engine/geometry.hpp"
#include "map/engine/gl_map_world.hpp"

namespace {

// Vertices are stored at 200 per projected unit; draw undoes this with its 0.005 scale, so the two
// must change together.
constexpr double kVertexUnits = 200.0;

double mapWorldSize(const GLMapWorld& world) { return std::ldexp(static_cast<double>(world.tileSize()), 20); }

}  // namespace

Vector2f GLRouteOverlay::project(double longitude, double latitude, double D) {
  // At the poles a sine of ±1 would divide by zero or take the logarithm of zero; the clamp takes
  // effect near 89.2°.
  const double s = std::clamp(std::sin(latitude * std::numbers::pi / 180.0), -0.9998999834060669, 0.9998999834060669);
  return {longitude * D / 360.0 + D / 2.0, D / 2.0 + D / (2.0 * std::numbers::pi) * std::log((1 + s) / (1 - s)) * 0.5};
}

Color GLRouteOverlay::styleColour(int32_t style) {
  switch (style) {
    case 0: return {0, 1, 0, 1};
    case 1: return {1, 1, 0, 1};
    case 2: return {1, 0, 0, 1};
    case 4: return {0, 0, 0.5f, 1};
    default: return {0, 0, 1, 1};
  }
}

GLRouteOverlay::GLRouteOverlay(const double* coordinates, int32_t doubleCount, const OverlayLineInfo* segments,
                               uint16_t segmentCount, const OverlayLineInfo* traffic, uint16_t trafficCount,
                               int32_t type, GLMapWorld& world)
    : world_(world), type_(type), baseWidth_(world.settings().retina ? 1000.0 : 2000.0) {
  options_.joint = PolylineOptions::Round;
  options_.cap = PolylineOptions::Butt;
  const int32_t pointCount = std::max(0, doubleCount / 2);
  std::vector<_ZGLocationCoordinate2D> points(static_cast<size_t>(pointCount));
  for (int32_t i = 0; i < pointCount; ++i) {
    points[static_cast<size_t>(i)] = {coordinates[2 * i], coordinates[2 * i + 1]};
    mapPoints_.push_back(CoordinateTransformer::coordinateToClientPoint(points[static_cast<size_t>(i)]));
  }
  // Traffic stretches replace the segments entirely when there are any.
  const OverlayLineInfo* records = trafficCount > 0 ? traffic : segments;
  const uint16_t recordCount = trafficCount > 0 ? trafficCount : segmentCount;
  for (uint16_t k = 0; k < recordCount; ++k) {
    const OverlayLineInfo& record = records[k];
    // Indexes are pulled into range and end never falls below start, so a line has at least one
    // point: with 5 points, 3 to 9 becomes 3 to 4.
    const int32_t start = std::clamp(record.startIndex, 0, std::max(0, pointCount - 1));
    const int32_t end = std::clamp(record.endIndex, start, std::max(0, pointCount - 1));
    OverlayLine line;
    line.style = record.style;
    if (pointCount == 0) continue;
    line.points.assign(points.begin() + start, points.begin() + end + 1);
    line.min = {INT32_MAX, INT32_MAX};
    line.max = {INT32_MIN, INT32_MIN};
    for (int32_t i = start; i <= end; ++i) {
      const _ZGMapPoint& p = mapPoints_[static_cast<size_t>(i)];
      line.min = {std::min(line.min.x, p.x), std::min(line.min.y, p.y)};
      line.max = {std::max(line.max.x, p.x), std::max(line.max.y, p.y)};
    }
    lines_.push_back(std::move(line));
  }
  origin_ = centreProjected();
}

Vector2f GLRouteOverlay::centreProjected() const {
  const _ZGLocationCoordinate2D c = CoordinateTransformer::clientPointToCoordinate(world_.center());
  return project(c.longitude, c.latitude, mapWorldSize(world_));
}

double GLRouteOverlay::drawScale() const {
  return std::ldexp(1.0, world_.level() - 20) * world_.levelFraction();
}

// Recording the scale keeps the next prepare from seeing a change; the empty caches alone make it
// rebuild the lines in view. That also applies a changed halfAlpha or styleColours, which are read
// only in a rebuild.
void GLRouteOverlay::dropCaches() {
  lastScale_ = static_cast<float>(drawScale());
  lastFraction_ = world_.levelFraction();
  dirty_ = false;
  for (auto& line : lines_) line.cache.clear();
}

// Resets the action length, so a caller that has one must set it afterwards. For -1, -2 or the
// line count the origin moves to the current centre, and the caches go because their offsets refer
// to the old one.
void GLRouteOverlay::setSegment(int32_t index) {
  arrow.segmentIndex = index;
  arrow.actionLength = -1;
  if (index == -1 || index == -2 || index == static_cast<int32_t>(lines_.size())) {
    for (auto& line : lines_) line.cache.clear();
    origin_ = centreProjected();
  }
}

void GLRouteOverlay::rebuildCache(OverlayLine& line) {
  const double D = mapWorldSize(world_);
  line.projected.clear();
  for (const auto& p : line.points) {
    const Vector2f v = project(p.longitude, p.latitude, D);
    line.projected.push_back(v.x - origin_.x);
    line.projected.push_back(v.y - origin_.y);
  }
  const size_t n = line.points.size();
  line.cache.clear();
  if (n < 3) {
    for (size_t i = 0; i < n; ++i) line.cache.push_back({line.projected[2 * i], line.projected[2 * i + 1]});
    return;
  }
  const double density = world_.settings().density >= 2.0f ? 2.0 : 1.0;
  CQArray<int> kept;
  // The tolerance is a fixed screen distance turned into projected units: at density 1 it is 0.2
  // at scale 1 and 0.8 at scale 0.25.
  DouglasPeucker(kept, line.projected, 0.2 * density / drawScale());
  kept_.assign(kept.data(), kept.data() + kept.size());
  // The indexes must be in route order, each once, or the line would double back on itself.
  std::sort(kept_.begin(), kept_.end());
  kept_.erase(std::unique(kept_.begin(), kept_.end()), kept_.end());
  for (const int i : kept_) {
    line.cache.push_back({line.projected[2 * static_cast<size_t>(i)], line.projected[2 * static_cast<size_t>(i) + 1]});
  }
}

void GLRouteOverlay::rebuildVertices(int32_t first, int32_t last) {
  const double density = world_.settings().density >= 2.0f ? 2.0 : 1.0;
  // Dividing by the scale keeps the drawn width constant: with baseWidth_ 2000, density 1 and
  // scale 0.25 the weight is 8000, and draw's 0.005 × 0.25 brings it back to 10.
  buildScale_ = drawScale() / density;
  weight_ = baseWidth_ / buildScale_;
  vertices_.clear();
  colours_.clear();
  const float alpha = halfAlpha ? 0.5f : 1.0f;
  for (int32_t k = first; k <= last; ++k) {
    const OverlayLine& line = lines_[static_cast<size_t>(k)];
    Color colour = styleColours ? styleColour(line.style) : Color{0.4f, 0.4f, 0.4f, 1.0f};
    colour.a = alpha;
    for (size_t i = 0; i < line.cache.size(); ++i) {
      const Point p{line.cache[i].x * kVertexUnits, line.cache[i].y * kVertexUnits};
      if (vertices_.empty()) {
        vertices_.push_back(p);
        colours_.push_back(colour);
        continue;
      }
      const Point& previous = vertices_.back();
      const bool same = p.x == previous.x && p.y == previous.y;
      // Points nearer than a fifth of the line width are dropped; at weight 8000 that is 1600
      // vertex units.
      if (!same && (p - previous).length() / weight_ >= 0.2) {
        vertices_.push_back(p);
        colours_.push_back(colour);
      } else if (!same || i == 0) {
        // Too close, or the junction with the line before: the colour changes here.
        colours_.back() = colour;
      }
    }
  }
}

bool GLRouteOverlay::prepare() {
  const float S = static_cast<float>(drawScale());
  if (S != lastScale_) dirty_ = true;
  if (dirty_) {
    // lastScale_ starts at -1, so a first frame takes ratio 2 and clears.
    const float ratio = lastScale_ > 0 ? S / lastScale_ : 2.0f;
    bool empty = false;
    if (ratio > 1.5f || ratio < 0.6666667f) {
      empty = true;
    } else if (world_.levelFraction() != lastFraction_) {
      lastFraction_ = world_.levelFraction();
    } else {
      empty = true;
    }
    if (empty) {
      for (auto& line : lines_) line.cache.clear();
      dirty_ = false;
      lastScale_ = S;
      lastFraction_ = world_.levelFraction();
    }
  }
  // Visible range of lines.
  const GLMapVisibleRect view = world_.geometry().visibleRect();
  int32_t first = -1, last = -1;
  for (size_t k = 0; k < lines_.size(); ++k) {
    const OverlayLine& line = lines_[k];
    if (line.points.empty()) continue;
    if (line.max.x < view.minX || line.min.x > view.maxX || line.max.y < view.minY || line.min.y > view.maxY) continue;
    if (first < 0) first = static_cast<int32_t>(k);
    last = static_cast<int32_t>(k);
  }
  bool rebuilt = false;
  for (int32_t k = std::max(first, 0); first >= 0 && k <= last; ++k) {
    OverlayLine& line = lines_[static_cast<size_t>(k)];
    if (line.cache.empty()) {
      rebuildCache(line);
      rebuilt = true;
    }
  }
  if (first != firstVisible_ || last != lastVisible_ || rebuilt) {
    firstVisible_ = first;
    lastVisible_ = last;
    if (first >= 0) {
      rebuildVertices(first, last);
    } else {
      vertices_.clear();
      colours_.clear();
    }
    return true;
  }
  return false;
}

bool GLRouteOverlay::hitTest(float x, float y) const {
  if (vertices_.size() < 2) return false;
  const double density = world_.settings().density >= 2.0f ? 2.0 : 1.0;
  const double D = mapWorldSize(world_);
  const auto toScreen = [&](const Point& v, double out[2]) {
    // Undoes the vertex scaling and the origin; D - py then turns y north into the y south of map
    // units.
    const double px = v.x / kVertexUnits + origin_.x, py = v.y / kVertexUnits + origin_.y;
    float sx = 0, sy = 0;
    world_.geometry().mapToScreen({static_cast<int32_t>(std::lround(px)), static_cast<int32_t>(std::lround(D - py))},
                                  &sx, &sy);
    out[0] = sx * density;
    out[1] = sy * density;
  };
  const double tap[2] = {x * density, y * density};
  // Gives 20 pixels both for baseWidth_ 1000 at density 2 (5 × 2 × 2) and for 2000 at density 1
  // (10 × 2).
  const double limit = (baseWidth_ / kVertexUnits) * 2.0 * (density >= 2.0 ? 2.0 : 1.0);
  double a[2], b[2];
  toScreen(vertices_[0], a);
  for (size_t i = 1; i < vertices_.size(); ++i) {
    toScreen(vertices_[i], b);
    double distance = 0;
    SegmentDistance(a, b, tap, &distance);
    if (distance <= limit) return true;
    a[0] = b[0], a[1] = b[1];
  }
  return false;
}

// The path is empty for a turn on the last point, and below level 13 without an action length or
// 16 with one. It is shorter than asked where the route ends first.
std::vector<Vector2f> GLRouteArrow::path(const std::vector<_ZGMapPoint>& points, int32_t segmentIndex,
                                         int32_t actionLength, int32_t level) {
  std::vector<Vector2f> out;
  const int32_t count = static_cast<int32_t>(points.size());
  if (segmentIndex < 0 || segmentIndex >= count - 1) return out;
  if (level < (actionLength == -1 ? 13 : 16)) return out;
  const auto at = [&](int32_t i) {
    return Vector2f{static_cast<double>(points[static_cast<size_t>(i)].x),
                    static_cast<double>(points[static_cast<size_t>(i)].y)};
  };
  const auto walk = [&](int32_t from, int32_t stepSign, double length, std::vector<Vector2f>& into) {
    double covered = 0;
    Vector2f previous = at(from);
    for (int32_t i = from + stepSign; i >= 0 && i < count && covered < length; i += stepSign) {
      const Vector2f next = at(i);
      const double piece = std::hypot(next.x - previous.x, next.y - previous.y);
      // The last piece is cut by interpolation: for a length of 500 over pieces of 300 and 400, k
      // = (500 - 300) / 400 = 0.5.
      if (covered + piece >= length && piece > 0) {
        const double k = (length - covered) / piece;
        into.push_back({previous.x + (next.x - previous.x) * k, previous.y + (next.y - previous.y) * k});
        return;
      }
      covered += piece;
      into.push_back(next);
      previous = next;
    }
  };
  std::vector<Vector2f> back;
  walk(segmentIndex, -1, 500.0, back);
  out.assign(back.rbegin(), back.rend());
  out.push_back(at(segmentIndex));
  // Without a length the arrow doubles with each level zoomed out, 800 units at 16 and 6400 at 13;
  // a length of 50 gives 50 × 10 + 300 = 800.
  const double forward =
      actionLength == -1 ? 800.0 * std::ldexp(1.0, 16 - level) : (actionLength <= 0 ? 300.0 : actionLength * 10.0 + 300.0);
  walk(segmentIndex, 1, forward, out);
  // Repeated points must go: drawArrow skips zero-length pieces, and skipping the last one would
  // lose the arrow head.
  std::vector<Vector2f> unique;
  for (const auto& p : out) {
    if (unique.empty() || unique.back().x != p.x || unique.back().y != p.y) unique.push_back(p);
  }
  return unique;
}

GLRouteOverlay* GLRouteOverlayGroup::routeAt(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(routes_.size())) return nullptr;
  return routes_[static_cast<size_t>(index)].get();
}

// An index out of range leaves the selection as it was.
void GLRouteOverlayGroup::select(int32_t index) {
  if (!routeAt(index)) return;
  if (GLRouteOverlay* current = selectedRoute()) current->selected = false;
  selectedIndex_ = index;
  routes_[static_cast<size_t>(index)]->selected = true;
}

// The hit route with the highest tapCounter wins, ties going to the later one. It drops to 0 while
// the other hit routes count up, so two overlapping routes both at 0 select index 1, then 0, then
// 1 again. A missed route is set to 100, even when nothing is hit and the selection stays.
int32_t GLRouteOverlayGroup::hitTest(float x, float y) {
  int32_t winner = -1;
  std::vector<bool> hit(routes_.size(), false);
  for (size_t i = 0; i < routes_.size(); ++i) {
    GLRouteOverlay& route = *routes_[i];
    if (!route.hitTest(x, y)) {
      route.tapCounter = 100;
      continue;
    }
    hit[i] = true;
    if (winner < 0 || route.tapCounter >= routes_[static_cast<size_t>(winner)]->tapCounter) {
      winner = static_cast<int32_t>(i);
    }
  }
  if (winner < 0) return -1;
  for (size_t i = 0; i < routes_.size(); ++i) {
    GLRouteOverlay& route = *routes_[i];
    if (static_cast<int32_t>(i) == winner) {
      route.tapCounter = 0;
      route.selected = true;
    } else {
      if (hit[i]) ++route.tapCounter;
      route.selected = false;
    }
  }
  selectedIndex_ = winner;
  return winner;
}
