/*
 * Cuts a closed polygon to a rectangle whose bounds count as inside, one side at a time.
 * clipPolygonToRectangle copies the input into out, and for each side clipPass reads out, writes
 * work, and the two are swapped, so the current ring is back in out after each pass. The polygon
 * must not view out or work, as both are overwritten.
 */
#include "map/render/polygon_clipper.hpp"

#include <cmath>

namespace {

enum class Side { Left, Bottom, Right, Top };

bool inside(const ClipPoint& p, Side side, const ClipRectangle& r) {
  switch (side) {
    case Side::Left: return p.x >= r.x0;
    case Side::Bottom: return p.y <= r.y1;
    case Side::Right: return p.x <= r.x1;
    case Side::Top: return p.y >= r.y0;
  }
  return false;
}

int32_t roundHalfAway(double value) { return static_cast<int32_t>(std::round(value)); }

// Where the edge a-b crosses the side's line: the other coordinate interpolated along the edge;
// on an edge parallel to the line, the two endpoints' mean.
ClipPoint intersection(const ClipPoint& a, const ClipPoint& b, Side side, const ClipRectangle& r) {
  const bool vertical = side == Side::Left || side == Side::Right;
  if (vertical) {
    const int32_t x = side == Side::Left ? r.x0 : r.x1;
    if (a.x == b.x) return {x, roundHalfAway((static_cast<double>(a.y) + b.y) / 2)};
    // The coordinates are widened to double before subtracting, so far-apart points do not
    // overflow, and the divisor is nonzero because equal x was handled above. For a = (0, 0), b =
    // (10, 5) and x = 4 this gives y = 5 * 4 / 10 = 2.
    return {x, roundHalfAway(a.y + (static_cast<double>(b.y) - a.y) * (static_cast<double>(x) - a.x) / (static_cast<double>(b.x) - a.x))};
  }
  const int32_t y = side == Side::Top ? r.y0 : r.y1;
  if (a.y == b.y) return {roundHalfAway((static_cast<double>(a.x) + b.x) / 2), y};
  return {roundHalfAway(a.x + (static_cast<double>(b.x) - a.x) * (static_cast<double>(y) - a.y) / (static_cast<double>(b.y) - a.y)), y};
}

void clipPass(const std::vector<ClipPoint>& in, Side side, const ClipRectangle& r, std::vector<ClipPoint>& out) {
  out.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    const ClipPoint& current = in[i];
    // The index wraps, so the first point is paired with the last and the closing edge is clipped
    // too.
    const ClipPoint& previous = in[(i + in.size() - 1) % in.size()];
    const bool currentIn = inside(current, side, r), previousIn = inside(previous, side, r);
    if (currentIn) {
      if (!previousIn) out.push_back(intersection(previous, current, side, r));
      out.push_back(current);
    } else if (previousIn) {
      out.push_back(intersection(previous, current, side, r));
    }
  }
}

}  // namespace

bool clipPolygonToRectangle(std::span<const ClipPoint> polygon, const ClipRectangle& rect, std::vector<ClipPoint>& out,
                            std::vector<ClipPoint>& work) {
  out.assign(polygon.begin(), polygon.end());
  if (out.size() < 3) return false;
  for (const Side side : {Side::Left, Side::Bottom, Side::Right, Side::Top}) {
    clipPass(out, side, rect, work);
    out.swap(work);
    if (out.size() < 3) return false;
  }
  return true;
}
