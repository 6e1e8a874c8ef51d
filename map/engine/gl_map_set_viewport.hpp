#pragma once
// The viewport set-up of the map (GLMapSetViewport) and what it needs of the world
// (GLMapViewportHost), which the world implements. Main thread only.
#include <cstdint>

#include "map/engine/gl_map_view_geometry.hpp"
#include "map/engine/gm_camera.hpp"

// What the viewport set-up reaches in the world: its kept geometry, its camera, and the
// reaction to a change of the view's size. The world implements it.
class GLMapViewportHost {
 public:
  virtual ~GLMapViewportHost() = default;
  virtual GLMapViewGeometry& viewGeometry() = 0;
  virtual GmCamera& camera() = 0;
  // The view changed size: the overlay manager drops its cached screen geometry and the
  // scale-changed and position-changed flags are set.
  virtual void viewSizeDidChange() = 0;
};

// Sets the viewport of x, y, width, height pixels: reports a change of size, writes the fixed GL
// state through the camera's graphics, recomputes the view size in points, the view centre and
// the camera distance D, and sets the camera's viewport and perspective (aspect width ÷ height,
// near 0.1, far 2 × D). *distance, when given, receives D.
void GLMapSetViewport(GLMapViewportHost& world, int32_t x, int32_t y, int32_t width, int32_t height, float* distance);
