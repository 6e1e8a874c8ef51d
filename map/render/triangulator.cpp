/*
 * Splits a polygon into triangles by cutting off one corner at a time. The corners are held as a
 * list of indices, put into positive-area order first because the ear test accepts only left turns
 * in that order. Each cut removes one index, so a polygon of n points that is used up yields n - 2
 * triangles.
 */
#include "map/render/triangulator.hpp"

#include <numeric>

namespace {

double signedArea(std::span<const TriangulatorPoint> p) {
  double area = 0;
  for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) area += p[j].x * p[i].y - p[i].x * p[j].y;
  return area / 2;
}

// Expects a, b, c in positive-area order. Points on an edge count as inside, so a vertex touching
// the candidate triangle blocks the ear.
bool insideTriangle(const TriangulatorPoint& a, const TriangulatorPoint& b, const TriangulatorPoint& c,
                    const TriangulatorPoint& p) {
  const double ab = (c.x - b.x) * (p.y - b.y) - (c.y - b.y) * (p.x - b.x);
  const double bc = (a.x - c.x) * (p.y - c.y) - (a.y - c.y) * (p.x - c.x);
  const double ca = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
  return ab >= 0 && bc >= 0 && ca >= 0;
}

bool isEar(std::span<const TriangulatorPoint> p, const std::vector<uint16_t>& v, size_t u, size_t vi, size_t w) {
  const auto& a = p[v[u]];
  const auto& b = p[v[vi]];
  const auto& c = p[v[w]];
  // Rejects inward corners and nearly straight ones.
  if ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) < 1e-10) return false;
  for (size_t k = 0; k < v.size(); ++k) {
    if (k == u || k == vi || k == w) continue;
    if (insideTriangle(a, b, c, p[v[k]])) return false;
  }
  return true;
}

}  // namespace

bool triangulatePolygon(std::span<const TriangulatorPoint> points, std::vector<uint16_t>& out) {
  const size_t n = points.size();
  // Indices are stored in 16 bits, hence the upper limit.
  if (n < 3 || n > 65535) return false;
  std::vector<uint16_t> remaining(n);
  if (signedArea(points) > 0) {
    std::iota(remaining.begin(), remaining.end(), uint16_t{0});
  } else {
    for (size_t i = 0; i < n; ++i) remaining[i] = static_cast<uint16_t>(n - 1 - i);
  }
  size_t nv = n;
  // Allows two laps of the remaining corners without a cut before giving up; each cut restarts the
  // count.
  size_t guard = 2 * nv;
  // Starting at the last index makes corner 0 the first candidate. The unit square (0,0), (1,0),
  // (1,1), (0,1) gives 1, 0, 3 and then 3, 2, 1.
  for (size_t v = nv - 1; nv > 2;) {
    if (guard-- == 0) return false;
    size_t u = v;
    if (u >= nv) u = 0;
    v = u + 1;
    if (v >= nv) v = 0;
    size_t w = v + 1;
    if (w >= nv) w = 0;
    if (isEar(points, remaining, u, v, w)) {
      out.push_back(remaining[w]);
      out.push_back(remaining[v]);
      out.push_back(remaining[u]);
      remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(v));
      --nv;
      guard = 2 * nv;
    }
  }
  return true;
}

std::vector<uint16_t> triangulateBuildingOutline(std::span<const BlockMapPoint> outline) {
  std::vector<TriangulatorPoint> points;
  points.reserve(outline.size());
  // Relative to the first point, so that doubles keep the small differences exact.
  for (const auto& p : outline) {
    points.push_back({static_cast<double>(p.x - outline[0].x), static_cast<double>(p.y - outline[0].y)});
  }
  // A closing point equal to the first adds nothing but a zero-length edge.
  if (points.size() > 3 && points.back().x == 0 && points.back().y == 0) points.pop_back();
  std::vector<uint16_t> indices;
  // On failure the triangles already found are dropped, so callers never get a partly covered
  // outline.
  if (!triangulatePolygon(points, indices)) return {};
  return indices;
}
