/*
 * Applies a new pixel size to the geometry first, then to the camera, whose far plane depends on
 * it.
 */
#include "map/engine/gl_map_set_viewport.hpp"

namespace {
constexpr float kNearPlane = 0.1f;
}  // namespace

void GLMapSetViewport(GLMapViewportHost& world, int32_t x, int32_t y, int32_t width, int32_t height,
                      float* distance) {
  GLMapViewGeometry& geometry = world.viewGeometry();
  GmCamera& camera = world.camera();
  // Must be asked before setViewSizeInPixels stores the new size.
  if (geometry.differsFromPixelSize(width, height)) world.viewSizeDidChange();
  camera.graphics().applyFixedState();
  geometry.setViewSizeInPixels(width, height);
  camera.setViewport(x, y, width, height);
  // A height of 0 would divide by zero.
  const float aspect = height != 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
  camera.setPerspective(aspect, kNearPlane, 2.0f * geometry.cameraDistance());
  if (distance) *distance = geometry.cameraDistance();
}
