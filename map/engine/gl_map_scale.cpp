/*
 * Converts between continuous scales, whole levels and angles, limiting or replacing odd input so
 * that callers get usable numbers.
 */
#include "map/engine/gl_map_scale.hpp"

#include <algorithm>
#include <cmath>

namespace glmap {

GLMapLevel levelForScale(float scale) {
  // clamp would let NaN through.
  if (std::isnan(scale)) scale = kMinScale;
  scale = std::clamp(scale, kMinScale, kMaxScale);
  float a = kMinScale;
  int32_t n = 0;
  while (scale > a) {
    a *= 2.0f;
    ++n;
  }
  // For scale 0.3 the loop stops at a = 0.5, n = 15. As 0.3 is below 0.4, a drops to 0.25 and n to
  // 14: level 17, fraction 1.2.
  if (scale < 0.8f * a) {
    a *= 0.5f;
    --n;
  }
  return {scale, n + kMinLevel, scale / a};
}

float scaleForLevel(int32_t level) {
  if (level < kMinLevel) return kMinScale;
  if (level >= kMaxLevel) return kMaxScale;
  return std::ldexp(1.0f, level - kMaxLevel);
}

float zoomStepScale(float scale, float factor) {
  const float e = factor * scale;
  float f = 1.0f;
  while (f > e && f > kMinScale) f *= 0.5f;
  // From 0.35 with factor 2, e is 0.7 and f 0.5; 0.5 / 0.7 is about 0.71, so f becomes 1.
  if (f / e < 0.8f) f *= 2.0f;
  return std::clamp(f, kMinScale, kMaxScale);
}

float normaliseDegrees(float degrees) {
  if (!std::isfinite(degrees)) return 0.0f;
  const double whole = std::trunc(static_cast<double>(degrees));
  double result = std::fmod(whole, 360.0) + (degrees - whole);
  if (result < 0) result += 360.0;
  if (result >= 360.0) result -= 360.0;
  return static_cast<float>(result);
}

float shortWayRound(float current, float target) {
  if (!std::isfinite(target) || !std::isfinite(current)) return current;
  // Whole turns first, so a huge value is not stepped through one turn at a time.
  target -= 360.0f * std::round((target - current) / 360.0f);
  while (target - current > 180.0f) target -= 360.0f;
  while (current - target > 180.0f) target += 360.0f;
  return target;
}

int32_t limitCenterX(int64_t x) { return static_cast<int32_t>(std::clamp<int64_t>(x, kMinCenterX, kMaxCenterX)); }
int32_t limitCenterY(int64_t y) { return static_cast<int32_t>(std::clamp<int64_t>(y, kMinCenterY, kMaxCenterY)); }

int64_t roundHalfUp(double value) {
  if (std::isnan(value)) return 0;
  // Keeps the cast within int64_t. Halves go up: -2.5 gives -2.
  value = std::clamp(value, -9.0e15, 9.0e15);
  return static_cast<int64_t>(std::floor(value + 0.5));
}

}  // namespace glmap
