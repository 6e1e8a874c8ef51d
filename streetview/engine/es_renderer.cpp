/*
 * Loads the camera's perspective for the view's size and sets the fixed GL state that later
 * drawing relies on, so the engine's context must be current.
 */
#include "streetview/engine/es_renderer.hpp"

#include "platform/gl/gles.hpp"
#include "streetview/engine/world.hpp"

void ESRenderer::Setup(int x, int y, int width, int height) {
  (void)x;
  (void)y;
  // A zero height gives a square aspect instead of dividing by zero.
  const float aspect = height != 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
  world_->GetCamera().SetPerspective(aspect, kNearPlane, kFarPlane);
  glDepthFunc(GL_LESS);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
  glFrontFace(GL_CCW);
  glClearColor(0, 0, 0, 0);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_LINE_SMOOTH);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
}
