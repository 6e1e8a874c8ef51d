#pragma once
// A stand-in for the world in the viewport tests: it keeps the geometry and camera and counts
// the size changes it is told about.
#include "map/engine/gl_map_set_viewport.hpp"

namespace maptest {

class ViewportTestWorld : public GLMapViewportHost {
 public:
  explicit ViewportTestWorld(GLMapViewportGL& graphics, float density = 1.0f) : camera_(graphics) {
    geometry_.setDensity(density);
  }
  GLMapViewGeometry& viewGeometry() override { return geometry_; }
  GmCamera& camera() override { return camera_; }
  void viewSizeDidChange() override {
    ++sizeChanges;
    scaleChanged = positionChanged = true;
  }

  int sizeChanges = 0;
  bool scaleChanged = false;
  bool positionChanged = false;

 private:
  GLMapViewGeometry geometry_;
  GmCamera camera_;
};

}  // namespace maptest
