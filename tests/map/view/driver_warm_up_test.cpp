// The map's states drawn ahead on the GL start-up thread: a context that went through them
// draws the map's frame exactly as a fresh one, and is left without an error.
#include <gtest/gtest.h>

#include "map/view/gv_map_view.hpp"
#include "platform/gl/gles.hpp"
#include "tests/map/view/world_frame_support.hpp"
#include "tests/platform/gl/gl_test_support.hpp"

namespace {

using worldframe::FrameWorld;

// Level 18 tilted draws every pass the warming covers: tiles, buildings into the stencil, the
// tiles again over them, labels and icons.
RgbaImage tiltedFrame(bool warmed) {
  std::string error;
  auto context = platform::GLContext::create(&error);
  EXPECT_TRUE(context && context->makeCurrent()) << error;
  if (!context) return {};
  if (warmed) {
    auto small = platform::GLFramebuffer::create(16, 16, GVMapView::kDrawableDepth);
    EXPECT_TRUE(small);
    if (!small) return {};
    small->bind();
    GVMapView::warmDriverStates();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  RgbaImage frame;
  {
    FrameWorld world(320, 480, 2.0f);
    EXPECT_TRUE(world.ready());
    if (!world.ready()) return {};
    GLMapSetScaleLevel(world.map, 18, 0);
    GLMapSetSkew(world.map, 40, 0, nullptr, nullptr);
    world.settle();
    frame = world.read();
  }
  platform::GLContext::clearCurrent();
  return frame;
}

TEST(MapDriverWarmUp, AWarmedContextDrawsTheSameFrame) {
  VURN_REQUIRE_GL_CONTEXT(probe);
  platform::GLContext::clearCurrent();
  const RgbaImage fresh = tiltedFrame(false);
  const RgbaImage warmed = tiltedFrame(true);
  ASSERT_FALSE(fresh.pixels.empty());
  ASSERT_EQ(fresh.pixels.size(), warmed.pixels.size());
  EXPECT_EQ(worldframe::pixelsApart(fresh, warmed, 0), 0u);
}

}  // namespace
