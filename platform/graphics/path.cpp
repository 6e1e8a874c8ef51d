/*
 * Builds outlines by reducing every shape to moves, lines, cubic curves, arcs and closes, so that
 * whatever draws a Path handles just those elements. The static factories start an empty path and
 * call the matching add method. The add methods append, so one path can hold several shapes.
 */
#include "platform/graphics/path.hpp"

#include <cmath>
#include <numbers>

namespace platform {
namespace {
// Control-point distance for a quarter circle drawn with one cubic curve.
constexpr double kKappa = 0.5522847498307936;
}  // namespace

Path Path::rect(const Rect& r) {
  Path p;
  p.addRect(r);
  return p;
}

Path Path::roundedRect(const Rect& r, double cornerRadius) {
  Path p;
  p.addRoundedRect(r, cornerRadius);
  return p;
}

Path Path::ellipse(const Rect& r) {
  Path p;
  p.addEllipse(r);
  return p;
}

// Elements do not store their start, so the curve's start is found by searching backwards for the
// last end point. On an empty path it is the origin.
void Path::quadCurveTo(Point control, Point p) {
  Point start{};
  for (auto it = elements_.rbegin(); it != elements_.rend(); ++it) {
    if (auto* m = std::get_if<MoveTo>(&*it)) { start = m->p; break; }
    if (auto* l = std::get_if<LineTo>(&*it)) { start = l->p; break; }
    if (auto* c = std::get_if<CurveTo>(&*it)) { start = c->p; break; }
    if (auto* a = std::get_if<Arc>(&*it)) {
      // An arc stores angles, so its end is computed: centre (10, 10), radius 5 and end angle pi/2
      // give (10, 15).
      start = {a->center.x + a->radius * std::cos(a->endRadians),
               a->center.y + a->radius * std::sin(a->endRadians)};
      break;
    }
  }
  // The same curve as a cubic has its controls two thirds of the way from each end to the
  // quadratic control. From (0, 0) by (3, 3) to (6, 0) they are (2, 2) and (4, 2).
  Point c1{start.x + 2.0 / 3.0 * (control.x - start.x), start.y + 2.0 / 3.0 * (control.y - start.y)};
  Point c2{p.x + 2.0 / 3.0 * (control.x - p.x), p.y + 2.0 / 3.0 * (control.y - p.y)};
  curveTo(c1, c2, p);
}

void Path::addRect(const Rect& r) {
  Rect s = r.standardized();
  moveTo({s.minX(), s.minY()});
  lineTo({s.maxX(), s.minY()});
  lineTo({s.maxX(), s.maxY()});
  lineTo({s.minX(), s.maxY()});
  close();
}

void Path::addRoundedRect(const Rect& r, double cornerRadius) {
  Rect s = r.standardized();
  // Half the shorter side is the limit, beyond which opposite corners would overlap: 40 by 20 with
  // radius 15 uses 10.
  double radius = std::clamp(cornerRadius, 0.0, std::min(s.width(), s.height()) / 2);
  if (radius <= 0) return addRect(s);
  constexpr double pi = std::numbers::pi;
  // The straight sides have no elements of their own. The path relies on drawing to join the
  // current point to the start of the next arc, as cairo's arc calls do.
  moveTo({s.minX() + radius, s.minY()});
  addArc({s.maxX() - radius, s.minY() + radius}, radius, -pi / 2, 0, true);
  addArc({s.maxX() - radius, s.maxY() - radius}, radius, 0, pi / 2, true);
  addArc({s.minX() + radius, s.maxY() - radius}, radius, pi / 2, pi, true);
  addArc({s.minX() + radius, s.minY() + radius}, radius, pi, 3 * pi / 2, true);
  close();
}

void Path::addEllipse(const Rect& r) {
  Rect s = r.standardized();
  double rx = s.width() / 2, ry = s.height() / 2, cx = s.midX(), cy = s.midY();
  // Control distances scale with each half-axis, so a half-width of 10 gives about 5.52.
  double kx = rx * kKappa, ky = ry * kKappa;
  moveTo({cx + rx, cy});
  curveTo({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry});
  curveTo({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy});
  curveTo({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry});
  curveTo({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy});
  close();
}

void Path::append(const Path& other) {
  elements_.insert(elements_.end(), other.elements_.begin(), other.elements_.end());
}

}  // namespace platform
