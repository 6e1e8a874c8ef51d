#pragma once
// The viewport and the perspective projection of the map: a flat map plane seen from an eye at a
// fixed distance through a 45° vertical field of view. Owned by the world. Main thread only.
#include <array>
#include <cstdint>

#include "map/engine/gl_map_viewport_gl.hpp"

class GmCamera {
 public:
  static constexpr float kFieldOfViewDegrees = 45.0f;

  explicit GmCamera(GLMapViewportGL& graphics = GLMapViewportGL::gles());
  virtual ~GmCamera() = default;
  GmCamera(const GmCamera&) = delete;
  GmCamera& operator=(const GmCamera&) = delete;

  // Sets the graphics viewport (pixels) and keeps the values.
  void setViewport(int32_t x, int32_t y, int32_t width, int32_t height);
  // Keeps the values and loads the projection: a frustum whose half height at the near plane is
  // near × tan(fov / 2), and half width that times the aspect.
  void setPerspective(float aspect, float nearPlane, float farPlane);

  // x, y, width, height.
  std::array<int32_t, 4> viewport() const { return {x_, y_, width_, height_}; }
  float aspect() const { return aspect_; }
  float nearPlane() const { return near_; }
  float farPlane() const { return far_; }
  float fieldOfView() const { return fieldOfView_; }
  // The projection last loaded, column-major as OpenGL keeps it, for visibility tests.
  const std::array<float, 16>& projectionMatrix() const { return projection_; }
  GLMapViewportGL& graphics() const { return graphics_; }

 private:
  GLMapViewportGL& graphics_;
  int32_t x_ = 0;
  int32_t y_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  float aspect_ = 0.0f;
  float near_ = 0.0f;
  float far_ = 0.0f;
  float fieldOfView_ = kFieldOfViewDegrees;
  std::array<float, 16> projection_{};
};
