#pragma once
// The OpenGL ES state that the camera and the viewport set-up write. The geometry stays free of
// GL calls so that it can be checked without a context; gles() writes the state for real on the
// context current on the calling thread.
#include <cstdint>

class GLMapViewportGL {
 public:
  virtual ~GLMapViewportGL() = default;

  // The map's fixed drawing state: dithering off; back-face culling on; smooth shading; clear
  // depth 1; depth test on; blending on; perspective-correction hint nicest; colour array off;
  // vertex and texture-coordinate arrays on.
  virtual void applyFixedState() = 0;
  virtual void setViewport(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
  // Projection matrix mode, identity, then this frustum.
  virtual void loadFrustum(float left, float right, float bottom, float top, float nearPlane, float farPlane) = 0;

  // The process's OpenGL ES writer; never destroyed.
  static GLMapViewportGL& gles();
};
