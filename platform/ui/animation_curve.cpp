/*
 * Turns a linear time fraction into eased progress and blends two animated values by a progress.
 * applyCurve solves a timing curve numerically; interpolate picks the blend by the kind held in
 * the variant. Transforms alone take a detour: they are split into rotation, scale, shear and
 * translation, mixed part by part and rebuilt. Nothing here keeps state, so the result depends on
 * the arguments alone.
 */
#include "platform/ui/animation_curve.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform {
namespace {

// A cubic Bézier from (0,0) to (1,1) with control points (x1,y1), (x2,y2), solved for x = t.
double bezier(double x1, double y1, double x2, double y2, double t) {
  auto coord = [](double p1, double p2, double s) {
    double u = 1 - s;
    return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
  };
  double lo = 0, hi = 1, s = t;
  // Bisection works because x never falls as s grows while x1 and x2 lie in [0, 1]. Forty halvings
  // leave an interval of about 1e-12.
  for (int i = 0; i < 40; ++i) {
    s = (lo + hi) / 2;
    if (coord(x1, x2, s) < t) lo = s; else hi = s;
  }
  return coord(y1, y2, s);
}

double mix(double a, double b, double t) { return a + (b - a) * t; }

// A transform as translation, rotation, scales and shear (M = R(angle) · [[sx, shear], [0, sy]]),
// so that a turning view turns instead of shrinking through a degenerate matrix.
struct Decomposed {
  double tx, ty, angle, sx, sy, shear;
};

// The first column gives the angle and sx, so sx is never negative. Turning the second column back
// by that angle leaves shear and sy; a horizontal mirror (a = -1, d = 1) thus becomes a half turn
// with sy = -1.
Decomposed decompose(const AffineTransform& m) {
  double angle = std::atan2(m.b, m.a);
  double sx = std::hypot(m.a, m.b);
  double co = std::cos(angle), si = std::sin(angle);
  return {m.tx, m.ty, angle, sx, -m.c * si + m.d * co, m.c * co + m.d * si};
}

AffineTransform recompose(const Decomposed& d) {
  double co = std::cos(d.angle), si = std::sin(d.angle);
  return {d.sx * co, d.sx * si, d.shear * co - d.sy * si, d.shear * si + d.sy * co, d.tx, d.ty};
}

AffineTransform mixTransforms(const AffineTransform& from, const AffineTransform& to, double t) {
  Decomposed a = decompose(from), b = decompose(to);
  // The shorter way round.
  double turn = b.angle - a.angle;
  while (turn > std::numbers::pi) turn -= 2 * std::numbers::pi;
  while (turn < -std::numbers::pi) turn += 2 * std::numbers::pi;
  // From 170° to -170° the raw difference of -340° has become +20°, so halfway the angle is 180°
  // and not 0°.
  return recompose({mix(a.tx, b.tx, t), mix(a.ty, b.ty, t), a.angle + turn * t, mix(a.sx, b.sx, t), mix(a.sy, b.sy, t),
                    mix(a.shear, b.shear, t)});
}

}  // namespace

double applyCurve(AnimationCurve curve, double t) {
  t = std::clamp(t, 0.0, 1.0);
  switch (curve) {
    case AnimationCurve::Linear: return t;
    case AnimationCurve::EaseIn: return bezier(0.42, 0, 1, 1, t);
    case AnimationCurve::EaseOut: return bezier(0, 0, 0.58, 1, t);
    case AnimationCurve::EaseInOut: return bezier(0.42, 0, 0.58, 1, t);
  }
  return t;
}

AnimatedValue interpolate(const AnimatedValue& from, const AnimatedValue& to, double t) {
  // Also guards the std::get below, which would throw on a different kind.
  if (from.index() != to.index()) return to;
  return std::visit(
      [&](const auto& a) -> AnimatedValue {
        using T = std::decay_t<decltype(a)>;
        const T& b = std::get<T>(to);
        if constexpr (std::is_same_v<T, double>) {
          return mix(a, b, t);
        } else if constexpr (std::is_same_v<T, Point>) {
          return Point{mix(a.x, b.x, t), mix(a.y, b.y, t)};
        } else if constexpr (std::is_same_v<T, Rect>) {
          return Rect(mix(a.origin.x, b.origin.x, t), mix(a.origin.y, b.origin.y, t),
                      mix(a.size.width, b.size.width, t), mix(a.size.height, b.size.height, t));
        } else if constexpr (std::is_same_v<T, AffineTransform>) {
          // The ends are returned untouched, free of rounding from the sines and cosines.
          if (t <= 0) return a;
          if (t >= 1) return b;
          return mixTransforms(a, b, t);
        } else {
          return Color{mix(a.red, b.red, t), mix(a.green, b.green, t), mix(a.blue, b.blue, t),
                       mix(a.alpha, b.alpha, t)};
        }
      },
      from);
}

}  // namespace platform
