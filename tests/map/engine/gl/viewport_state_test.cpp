/*
 * Runs the viewport set-up and the texture cache against a real GL context and reads the results
 * back from GL. The first test puts the state into the wrong setting, lets GLMapSetViewport
 * correct it, and compares the projection GL holds with the camera's own. The second hands
 * textures to a cache and watches when GL stops knowing them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "map/engine/gl_map_set_viewport.hpp"
#include "map/engine/gl_map_texture_cache.hpp"
#include "platform/gl/gles.hpp"
#include "tests/map/engine/viewport_test_world.hpp"
#include "tests/platform/gl/gl_test_support.hpp"

namespace {

class MapEngineGLTest : public ::testing::Test {
 protected:
  // Leaves no context current for the next test.
  void TearDown() override { platform::GLContext::clearCurrent(); }
};

bool enabled(GLenum capability) { return glIsEnabled(capability) == GL_TRUE; }

TEST_F(MapEngineGLTest, ViewportSetUpWritesTheFixedStateAndTheProjection) {
  VURN_REQUIRE_GL_CONTEXT(context);
  // Start from the opposite of what the map needs.
  glEnable(GL_DITHER);
  glDisable(GL_CULL_FACE);
  glShadeModel(GL_FLAT);
  glClearDepthf(0.5f);
  glEnableClientState(GL_COLOR_ARRAY);

  maptest::ViewportTestWorld world(GLMapViewportGL::gles(), 2.0f);
  float distance = 0.0f;
  GLMapSetViewport(world, 0, 0, 640, 960, &distance);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  EXPECT_FALSE(enabled(GL_DITHER));
  EXPECT_TRUE(enabled(GL_CULL_FACE));
  EXPECT_TRUE(enabled(GL_DEPTH_TEST));
  EXPECT_TRUE(enabled(GL_BLEND));
  EXPECT_FALSE(enabled(GL_COLOR_ARRAY));
  EXPECT_TRUE(enabled(GL_VERTEX_ARRAY));
  EXPECT_TRUE(enabled(GL_TEXTURE_COORD_ARRAY));
  GLint value = 0;
  glGetIntegerv(GL_SHADE_MODEL, &value);
  EXPECT_EQ(value, GL_SMOOTH);
  glGetIntegerv(GL_PERSPECTIVE_CORRECTION_HINT, &value);
  EXPECT_EQ(value, GL_NICEST);
  GLfloat clearDepth = 0.0f;
  glGetFloatv(GL_DEPTH_CLEAR_VALUE, &clearDepth);
  EXPECT_FLOAT_EQ(clearDepth, 1.0f);

  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 640);
  EXPECT_EQ(viewport[3], 960);
  glGetIntegerv(GL_MATRIX_MODE, &value);
  // The set-up leaves the projection matrix mode selected, so code that loads a model-view matrix
  // must switch the mode first.
  EXPECT_EQ(value, GL_PROJECTION);
  GLfloat projection[16] = {};
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  const auto& expected = world.camera().projectionMatrix();
  // The margin grows with the size of the entry, because floats lose absolute precision as values
  // get larger.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(projection[i], expected[i], 1e-5f * (1.0f + std::abs(expected[i]))) << i;
  EXPECT_NEAR(distance, 579.4f, 0.05f);
}

TEST_F(MapEngineGLTest, DroppedTexturesAreDeletedFromTheContext) {
  VURN_REQUIRE_GL_CONTEXT(context);
  GLuint textures[2] = {};
  glGenTextures(2, textures);
  const uint8_t pixel[4] = {255, 0, 0, 255};
  for (GLuint texture : textures) {
    // A generated name becomes a texture only when first bound; without this glIsTexture would be
    // false from the start.
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  }
  {
    GLMapTextureCache cache;
    cache.useTileKeys();
    // Room for both entries of 4, so the first texture goes because of remove and not to make
    // space.
    cache.setBudget(8);
    cache.putTile(GLMapTileKey{1, 10, 1, 1}, textures[0], 4);
    cache.putTile(GLMapTileKey{1, 10, 2, 1}, textures[1], 4);
    cache.remove(GLMapTileKey{1, 10, 1, 1});
    EXPECT_EQ(glIsTexture(textures[0]), GL_FALSE);
    EXPECT_EQ(glIsTexture(textures[1]), GL_TRUE);
  }
  // The cache has gone out of scope, and its destructor deleted the texture it still held.
  EXPECT_EQ(glIsTexture(textures[1]), GL_FALSE);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
