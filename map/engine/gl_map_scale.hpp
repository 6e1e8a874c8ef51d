#pragma once
// The scale arithmetic of the map: continuous scale to level and fraction and back, the zoom
// steps, the limits of the centre and the normalisation of angles. Pure functions.
#include <cstdint>

struct GLMapLevel {
  float scale = 1.0f;     // limited to [2^-16, 1]
  int32_t level = 19;     // 3 (coarsest) to 19 (closest)
  float fraction = 1.0f;  // scale ÷ 2^(level − 19), in [0.8, 1.6)
};

namespace glmap {

constexpr float kMinScale = 1.0f / 65536.0f;
constexpr float kMaxScale = 1.0f;
constexpr int32_t kMinLevel = 3;
constexpr int32_t kMaxLevel = 19;
// The box the centre stays in: longitude 73° to 135°, latitude about 53.56° to 4°.
constexpr int32_t kMinCenterX = 188650473;
constexpr int32_t kMaxCenterX = 234881024;
constexpr int32_t kMinCenterY = 86747023;
constexpr int32_t kMaxCenterY = 131232686;
constexpr float kMaxTilt = 45.0f;

// The level and fraction of a scale (limited first). A level is the power of two just above the
// scale unless the scale lies below 0.8 of it.
GLMapLevel levelForScale(float scale);
// 2^(level − 19) for levels 3 and up, 2^-16 below; levels above 19 give 1.
float scaleForLevel(int32_t level);
// The scale one zoom step reaches from `scale` (factor 2 in, 0.5 out): the largest power of two
// not above factor × scale, doubled when it falls short of it by more than a fifth.
float zoomStepScale(float scale, float factor);
// The angle in [0, 360): the integer part modulo 360, the fraction kept.
float normaliseDegrees(float degrees);
// `target` moved by whole turns to within 180° of `current`.
float shortWayRound(float current, float target);
int32_t limitCenterX(int64_t x);
int32_t limitCenterY(int64_t y);
// A value rounded half up to the nearest integer, as the centre keys take them.
int64_t roundHalfUp(double value);

}  // namespace glmap
