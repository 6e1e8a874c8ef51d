#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/gl/gl_framebuffer.hpp"
#include "platform/gl/gles.hpp"
#include "streetview/engine/es_renderer.hpp"
#include "streetview/engine/object3d.hpp"
#include "streetview/engine/tip_model.hpp"
#include "streetview/engine/tweens.hpp"
#include "streetview/engine/world.hpp"
#include "tests/platform/gl/gl_test_support.hpp"
#include "tests/streetview/engine/gl/engine_test_support.hpp"

namespace {

class SceneDrawingTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::GLContext::clearCurrent(); }

  static void layOut(World& world, int width, int height) {
    svtest::layOutWorld(world, width, height);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
};

// Without triangle indices a mesh is an outline: its edge is drawn, its inside is not.
TEST_F(SceneDrawingTest, AMeshWithoutIndicesIsALineLoop) {
  VURN_REQUIRE_GL_CONTEXT(context);
  auto framebuffer = platform::GLFramebuffer::create(64, 64);
  ASSERT_TRUE(framebuffer);
  World world(false, false);
  world.GetCamera().SetViewport(0, 0, 64, 64);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrthof(0, 64, 0, 64, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_BLEND);
  glDisable(GL_LINE_SMOOTH);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  const std::array<float, 12> square = {10.5f, 10.5f, 0, 50.5f, 10.5f, 0, 50.5f, 50.5f, 0, 10.5f, 50.5f, 0};
  Object3D outline(&world);
  outline.SetVertices(square.data(), 12);
  outline.SetColor(1, 0, 0, 1);
  outline.Draw(nullptr);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const auto image = framebuffer->readImage();
  ASSERT_TRUE(image);
  EXPECT_GT(image->pixelAt(30, 64 - 1 - 10).r, 200);  // on the bottom edge (image rows top first)
  EXPECT_EQ(image->pixelAt(30, 32).r, 0);             // inside
}

TEST_F(SceneDrawingTest, TransitionPanelCapturesTheFrameAndLetsItGo) {
  VURN_REQUIRE_GL_CONTEXT(context);
  auto framebuffer = platform::GLFramebuffer::create(160, 240);
  ASSERT_TRUE(framebuffer);
  World world(false, false);
  layOut(world, 160, 240);
  glClearColor(0.2f, 0.4f, 0.6f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  TIPModel tip(&world);
  tip.Build();
  tip.Capture();
  ASSERT_TRUE(tip.IsShown());
  ASSERT_TRUE(tip.HasTexture());
  EXPECT_EQ(world.GetTextureMgr().GeneratedCount(), 1);
  const int captured = tip.Texture();
  tip.Capture();  // once until hidden
  EXPECT_EQ(tip.Texture(), captured);
  tip.SetDuration(0);
  tip.SetInterval(1.0 / 60);
  tip.SetTarget(60, 0, 0);
  // The captured picture fills the viewport's share of the padded 256 x 256 texture.
  float largestU = 0, largestV = 0;
  for (size_t i = 0; i < tip.TexCoordArray().size(); i += 2) {
    largestU = std::max(largestU, tip.TexCoordArray()[i]);
    largestV = std::max(largestV, tip.TexCoordArray()[i + 1]);
  }
  EXPECT_FLOAT_EQ(largestU, 160.0f / 256);
  EXPECT_FLOAT_EQ(largestV, 240.0f / 256);
  tip.Step();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  tip.Draw(nullptr);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const auto image = framebuffer->readImage();
  ASSERT_TRUE(image);
  // The panel (built for an eye 5 of its units above its floor) shows the captured colour.
  int showing = 0;
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 160; ++x) showing += std::abs(image->pixelAt(x, y).b - 153) <= 12 ? 1 : 0;
  }
  EXPECT_GT(showing, 160 * 240 / 10);
  tip.Hide();
  EXPECT_FALSE(tip.HasTexture());
  EXPECT_EQ(world.GetTextureMgr().GeneratedCount(), 0);
  EXPECT_EQ(glIsTexture(static_cast<GLuint>(captured)), GL_FALSE);
}

// A zoom tween whose focus point is (0, 0) zooms about the centre, as ZoomBy does.
TEST_F(SceneDrawingTest, ZoomTweenWithoutAFocusZoomsAboutTheCentre) {
  VURN_REQUIRE_GL_CONTEXT(context);
  World world(false, false), reference(false, false);
  layOut(world, 320, 480);
  world.GetCamera().SetYaw(12);
  sv::ZoomTweenParam tween(&world, -23.4f / 10, 0, 23.4f, 0, 0);
  tween.SetInterval(1.0 / 60);
  int steps = 0;
  while (tween.Step() == 0 && steps < 1000) ++steps;
  EXPECT_LT(steps, 1000);
  EXPECT_DOUBLE_EQ(world.GetCamera().Yaw(), 12);  // no turn: no focus point
  EXPECT_EQ(world.GetCamera().Pitch(), 0);
  EXPECT_EQ(world.GetCamera().ZoomLevel(), 1);
  EXPECT_GE(tween.Accumulated(), 23.4f);

  layOut(reference, 320, 480);
  reference.GetCamera().SetYaw(12);
  sv::ZoomTweenParam focused(&reference, -23.4f / 10, 0, 23.4f, 300, 100);
  focused.SetInterval(1.0 / 60);
  while (focused.Step() == 0) {
  }
  EXPECT_NE(reference.GetCamera().Yaw(), 12);  // a focus off the centre turns the view
}

}  // namespace
