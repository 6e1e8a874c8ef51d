/*
 * Issues the map's drawing state, viewport and projection as OpenGL ES 1 fixed-function calls
 * through one shared writer that keeps no data of its own.
 */
#include "map/engine/gl_map_viewport_gl.hpp"

#include "platform/gl/gles.hpp"

namespace {

class GLESViewportGL final : public GLMapViewportGL {
 public:
  void applyFixedState() override {
    glDisable(GL_DITHER);
    glEnable(GL_CULL_FACE);
    glShadeModel(GL_SMOOTH);
    glClearDepthf(1.0f);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glDisableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  }

  void setViewport(int32_t x, int32_t y, int32_t width, int32_t height) override {
    glViewport(x, y, width, height);
  }

  void loadFrustum(float left, float right, float bottom, float top, float nearPlane, float farPlane) override {
    glMatrixMode(GL_PROJECTION);
    // glFrustumf multiplies the current matrix, so without the reset each call would stack on the
    // last frustum. The matrix mode stays GL_PROJECTION afterwards.
    glLoadIdentity();
    glFrustumf(left, right, bottom, top, nearPlane, farPlane);
  }
};

}  // namespace

GLMapViewportGL& GLMapViewportGL::gles() {
  static GLESViewportGL writer;
  return writer;
}
