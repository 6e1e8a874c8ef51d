/*
 * Passes the map's viewport and perspective on to the graphics layer and keeps a copy of each, so
 * the values can be read back without asking OpenGL.
 */
#include "map/engine/gm_camera.hpp"

#include <cmath>
#include <numbers>

#include "map/engine/matrix4.hpp"

namespace {

// glFrustum's matrix, column-major.
std::array<float, 16> frustumMatrix(float l, float r, float b, float t, float n, float f) {
  std::array<float, 16> m{};
  m[0] = 2.0f * n / (r - l);
  m[5] = 2.0f * n / (t - b);
  m[8] = (r + l) / (r - l);
  m[9] = (t + b) / (t - b);
  m[10] = -(f + n) / (f - n);
  m[11] = -1.0f;
  m[14] = -2.0f * f * n / (f - n);
  return m;
}

}  // namespace

GmCamera::GmCamera(GLMapViewportGL& graphics) : graphics_(graphics) { Matrix4Identity(projection_.data()); }

void GmCamera::setViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  graphics_.setViewport(x, y, width, height);
  x_ = x;
  y_ = y;
  width_ = width;
  height_ = height;
}

void GmCamera::setPerspective(float aspect, float nearPlane, float farPlane) {
  aspect_ = aspect;
  near_ = nearPlane;
  far_ = farPlane;
  // With 45° and a near plane of 1 the half height is tan(22.5°), about 0.414; an aspect of 2
  // makes the half width 0.828.
  const float h = nearPlane * std::tan(fieldOfView_ / 2.0f * std::numbers::pi_v<float> / 180.0f);
  const float w = h * aspect;
  graphics_.loadFrustum(-w, w, -h, h, nearPlane, farPlane);
  // Must take the same six values as loadFrustum, or visibility tests would disagree with the
  // picture.
  projection_ = frustumMatrix(-w, w, -h, h, nearPlane, farPlane);
}
