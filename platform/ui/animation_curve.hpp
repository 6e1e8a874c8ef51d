#pragma once
// Timing of animations: the curves, the option bits of block animations and the values that
// animate (numbers, points, rectangles, transforms, colours) with their interpolation.
#include <optional>
#include <variant>

#include "platform/graphics/color.hpp"
#include "platform/graphics/geometry.hpp"

namespace platform {

enum class AnimationCurve { EaseInOut = 0, EaseIn = 1, EaseOut = 2, Linear = 3 };

enum AnimationOptions : unsigned {
  AnimationOptionLayoutSubviews = 1u << 0,
  AnimationOptionAllowUserInteraction = 1u << 1,
  AnimationOptionBeginFromCurrentState = 1u << 2,
  AnimationOptionRepeat = 1u << 3,
  AnimationOptionAutoreverse = 1u << 4,
  AnimationOptionCurveEaseInOut = 0u << 16,
  AnimationOptionCurveEaseIn = 1u << 16,
  AnimationOptionCurveEaseOut = 2u << 16,
  AnimationOptionCurveLinear = 3u << 16,
  AnimationOptionTransitionNone = 0u << 20,
  AnimationOptionTransitionFlipFromLeft = 1u << 20,
  AnimationOptionTransitionFlipFromRight = 2u << 20,
  AnimationOptionTransitionCrossDissolve = 5u << 20,
};

inline AnimationCurve curveFromOptions(unsigned options) {
  return static_cast<AnimationCurve>((options >> 16) & 0xF);
}

// Progress along the curve for a linear fraction t in [0, 1] (cubic Béziers of the usual
// control points, solved numerically).
double applyCurve(AnimationCurve curve, double t);

using AnimatedValue = std::variant<double, Point, Rect, AffineTransform, Color>;

// from + (to − from)·t, component by component; values of different kinds give `to`.
AnimatedValue interpolate(const AnimatedValue& from, const AnimatedValue& to, double t);

}  // namespace platform
