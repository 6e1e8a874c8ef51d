/*
 * Converts between integer map positions and view points through a perspective camera, and builds
 * the model-view matrix that draws the same view. The setters store camera values together with
 * what follows from them (view centre, eye distance, sines and cosines), and the conversions only
 * read these. Density has to be set before the view size, which is divided by it.
 */
#include "map/engine/gl_map_view_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "map/engine/matrix4.hpp"

namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
constexpr double kHalfFieldOfViewRadians = 22.5 * kRadiansPerDegree;

// Points near the horizon of a tilted view lie far away; keep them representable.
int32_t toWorldUnit(double value) {
  constexpr double low = std::numeric_limits<int32_t>::min();
  constexpr double high = std::numeric_limits<int32_t>::max();
  // NaN must go first because std::clamp lets it through, and converting NaN or an out-of-range
  // double to int32_t is undefined. Infinities end at the nearest limit.
  if (std::isnan(value)) return 0;
  return static_cast<int32_t>(std::clamp(value, low, high));
}

// Rotation about the z axis by `radians` (counter-clockwise seen from +z), column-major.
void rotateZ(float radians, float out[16]) {
  Matrix4Identity(out);
  const float c = std::cos(radians), s = std::sin(radians);
  out[0] = c;
  out[1] = s;
  out[4] = -s;
  out[5] = c;
}

int32_t pixelsPerPoint(float density) { return density >= 2.0f ? 2 : 1; }

}  // namespace

void GLMapViewGeometry::setViewSizeInPixels(int32_t width, int32_t height) {
  viewWidth_ = width / pixelsPerPoint(density_);
  viewHeight_ = height / pixelsPerPoint(density_);
  viewCenterX_ = viewWidth_ / 2;
  viewCenterY_ = viewHeight_ / 2;
  cameraDistance_ = static_cast<float>(viewHeight_ / (2.0 * std::tan(kHalfFieldOfViewRadians)));
}

bool GLMapViewGeometry::differsFromPixelSize(int32_t width, int32_t height) const {
  const int32_t scale = pixelsPerPoint(density_);
  return int64_t{viewWidth_} * scale != width || int64_t{viewHeight_} * scale != height;
}

void GLMapViewGeometry::setRotation(float degrees) {
  rotation_ = degrees;
  sinRotation_ = std::sin(degrees * kRadiansPerDegree);
  cosRotation_ = std::cos(degrees * kRadiansPerDegree);
}

void GLMapViewGeometry::setTilt(float degrees) {
  tilt_ = degrees;
  sinTilt_ = std::sin(degrees * kRadiansPerDegree);
  cosTilt_ = std::cos(degrees * kRadiansPerDegree);
  tanTilt_ = std::tan(degrees * kRadiansPerDegree);
}

double GLMapViewGeometry::unitsPerPoint() const { return std::ldexp(1.0, 20 - level_); }

void GLMapViewGeometry::mapToScreen(_ZGMapPoint point, float* x, float* y) const {
  const double units = unitsPerPoint();
  const double f = levelFraction_;
  const double D = cameraDistance_;
  const double dx = (static_cast<double>(point.x) - centerX_) / units * f;
  const double dy = -(static_cast<double>(point.y) - centerY_) / units * f;  // y up
  double X = dx * cosRotation_ + dy * sinRotation_;
  double Y = dy * cosRotation_ - dx * sinRotation_;
  if (tilt_ != 0.0f && Y != 0.0) {
    // Tilt moves a point above the centre further from the eye, and q is its depth. With D = 600,
    // tilt 30°, X = 65 and Y = 100, q is 650 and the point lands at X = 60, Y ≈ 79.9.
    const double q = std::fabs(D + Y * sinTilt_);
    X = X * D / q;
    Y = D * Y * cosTilt_ / q;
  }
  *x = static_cast<float>(viewCenterX_ + X);
  *y = static_cast<float>(viewCenterY_ - Y);
}

_ZGMapPoint GLMapViewGeometry::screenToMap(float x, float y) const {
  const double D = cameraDistance_;
  double d = viewCenterY_ - static_cast<double>(y);  // up
  double e = static_cast<double>(x) - viewCenterX_;
  if (tilt_ != 0.0f && d != 0.0) {
    // Solves mapToScreen's projection backwards: o is Y × cosTilt, so d = 79.9 from the example
    // there gives o ≈ 86.6 and then d = 100 again. At 45° the divisor stays positive inside the
    // view, whose top edge lies about 0.414 D above the centre.
    const double o = d * D / (D - d * tanTilt_);
    d = o / cosTilt_;
    e = e * (D + o * tanTilt_) / D;
  }
  const double units = unitsPerPoint();
  const double f = levelFraction_;
  return {toWorldUnit(centerX_ + (e * cosRotation_ - d * sinRotation_) / f * units),
          toWorldUnit(centerY_ - (d * cosRotation_ + e * sinRotation_) / f * units)};
}

GLMapVisibleRect GLMapViewGeometry::visibleRect() const {
  const float w = static_cast<float>(viewWidth_), h = static_cast<float>(viewHeight_);
  // Straight edges stay straight under the projection, so the four corners bound all that is
  // visible. On a rotated map the box also takes in ground outside the view.
  const _ZGMapPoint corners[4] = {screenToMap(0, 0), screenToMap(w, 0), screenToMap(0, h), screenToMap(w, h)};
  GLMapVisibleRect rect{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
  for (const _ZGMapPoint& corner : corners) {
    rect.minX = std::min(rect.minX, corner.x);
    rect.minY = std::min(rect.minY, corner.y);
    rect.maxX = std::max(rect.maxX, corner.x);
    rect.maxY = std::max(rect.maxY, corner.y);
  }
  return rect;
}

std::array<float, 16> GLMapViewGeometry::frameModelView() const {
  float matrix[16];
  float step[16];
  const float translation[3] = {0.0f, -centerOffsetY_, -cameraDistance_};
  Matrix4Translate(translation, matrix);
  // Tilt about −x, then rotation about −z, then the level fraction.
  Matrix4RotateX(static_cast<float>(-tilt_ * kRadiansPerDegree), step);
  // The product is written over its own left operand, so Matrix4Multiply has to allow that.
  // Content meets the steps in reverse: fraction first, then rotation, tilt and translation.
  Matrix4Multiply(matrix, step, matrix);
  rotateZ(static_cast<float>(-rotation_ * kRadiansPerDegree), step);
  Matrix4Multiply(matrix, step, matrix);
  const float scale[3] = {levelFraction_, levelFraction_, levelFraction_};
  Matrix4Scale(scale, step);
  Matrix4Multiply(matrix, step, matrix);
  std::array<float, 16> result;
  std::copy(std::begin(matrix), std::end(matrix), result.begin());
  return result;
}
