#include "platform/ui/animation_curve.hpp"

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

// A cubic Bézier from (0,0) to (1,1) with control points (x1,y1), (x2,y2), solved for x = t.
double bezier(double x1, double y1, double x2, double y2, double t) {
  auto coord = [](double p1, double p2, double s) {
    double u = 1 - s;
    return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
  };
  double lo = 0, hi = 1, s = t;
  for (int i = 0; i < 40; ++i) {
    s = (lo + hi) / 2;
    if (coord(x1, x2, s) < t) lo = s; else hi = s;
  }
  return coord(y1, y2, s);
}

double mix(double a, double b, double t) { return a + (b - a) * t; }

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
          return AffineTransform{mix(a.a, b.a, t), mix(a.b, b.b, t), mix(a.c, b.c, t),
                                 mix(a.d, b.d, t), mix(a.tx, b.tx, t), mix(a.ty, b.ty, t)};
        } else {
          return Color{mix(a.red, b.red, t), mix(a.green, b.green, t), mix(a.blue, b.blue, t),
                       mix(a.alpha, b.alpha, t)};
        }
      },
      from);
}

}  // namespace platform
