/*
 * Drives real OpenGL ES 1 contexts and framebuffers, mostly by drawing a few shapes and reading
 * pixels back. GL calls go to the context current on the calling thread, so each test first makes
 * one and makes it current; framebuffer tests then rely on create or attach leaving the new
 * framebuffer bound for the queries and drawing that follow. Where a second context does work, it
 * does so on its own thread, finishes, lets go of the context and is joined before the first
 * context uses the result.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "gl_test_support.hpp"
#include "tests/platform/graphics/golden.hpp"
#include "platform/gl/gl_capabilities.hpp"
#include "platform/gl/gl_framebuffer.hpp"
#include "platform/gl/gles.hpp"

namespace platform {
namespace {

class GLTest : public ::testing::Test {
 protected:
  // Runs after the test body, also when a failed ASSERT ended it early, so the next test does not
  // start with a context left current on this thread.
  void TearDown() override { GLContext::clearCurrent(); }
};

// Draws one red triangle over the left half of a 64 × 32 framebuffer on blue.
void drawTriangle() {
  glViewport(0, 0, 64, 32);
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The projection has the viewport's size, so one unit is one pixel and the vertices below are
  // pixel positions.
  glOrthof(0, 64, 0, 32, -1, 1);  // GL's y runs upwards
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const GLfloat vertices[] = {0, 0, 32, 0, 0, 32};  // right angle at the bottom left
  glEnableClientState(GL_VERTEX_ARRAY);
  // GL keeps this pointer and reads the array at the draw call. The array is local, so the draw
  // has to come before the return, and the client state is switched off again below.
  glVertexPointer(2, GL_FLOAT, 0, vertices);
  glColor4f(1, 0, 0, 1);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glDisableClientState(GL_VERTEX_ARRAY);
  glFinish();
}

TEST_F(GLTest, ReportsCapabilities) {
  VURN_REQUIRE_GL_CONTEXT(context);
  EXPECT_TRUE(context->isCurrent());
  GLCapabilities caps = GLCapabilities::query();
  EXPECT_NE(caps.version.find("OpenGL ES-CM 1."), std::string::npos) << caps.version;
  EXPECT_TRUE(caps.framebufferObjects);
  EXPECT_GE(caps.maxTextureSize, 1024);
  // Core ES 1 asks for power-of-two texture sides, so other sizes are expected just from a driver
  // known to take them.
  if (caps.renderer.find("llvmpipe") != std::string::npos) {
    EXPECT_TRUE(caps.nonPowerOfTwoTextures);
  }
}

TEST_F(GLTest, TriangleDrawnIntoAFramebufferReadsBack) {
  VURN_REQUIRE_GL_CONTEXT(context);
  std::string error;
  auto framebuffer = GLFramebuffer::create(64, 32, true, &error);
  ASSERT_TRUE(framebuffer) << error;
  EXPECT_NE(framebuffer->depthRenderbuffer(), 0u);
  GLint depthBits = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depthBits);
  EXPECT_EQ(depthBits, 16);
  drawTriangle();
  auto image = framebuffer->readImage();
  ASSERT_TRUE(image);
  ASSERT_EQ(image->pixelWidth(), 64);
  // In the image the top row comes first: the triangle's right angle is at the bottom left.
  EXPECT_EQ(image->pixelAt(2, 29), (Rgba8{255, 0, 0, 255})) << "inside the triangle";
  // Row 1 is GL row 30: the pixel centre (2.5, 30.5) sums to 33, past the hypotenuse x + y = 32.
  // Row 29 above is GL row 2, where 2.5 + 2.5 = 5 lies inside.
  EXPECT_EQ(image->pixelAt(2, 1), (Rgba8{0, 0, 255, 255})) << "above its hypotenuse";
  EXPECT_EQ(image->pixelAt(60, 29), (Rgba8{0, 0, 255, 255})) << "right of it";
  EXPECT_TRUE(golden::matches(*image, "gl_triangle", {8, 0.02}));
}

// Each depth format gives the bits it names where the driver has them (llvmpipe has all three).
TEST_F(GLTest, FramebufferDepthFormats) {
  VURN_REQUIRE_GL_CONTEXT(context);
  const GLCapabilities caps = GLCapabilities::query();
  const bool packed = caps.has("GL_OES_packed_depth_stencil"), deep = caps.has("GL_OES_depth24");
  // The expected bits follow the driver's extensions: with GL_OES_depth24 alone, Depth24 gives 24
  // bits but Depth24Stencil8 falls back to 16 and no stencil.
  const struct {
    GLDrawableDepth depth;
    GLint depthBits, stencilBits;
  } cases[] = {{GLDrawableDepth::None, 0, 0},
               {GLDrawableDepth::Depth16, 16, 0},
               {GLDrawableDepth::Depth24, deep ? 24 : 16, 0},
               {GLDrawableDepth::Depth24Stencil8, packed ? 24 : 16, packed ? 8 : 0}};
  for (const auto& c : cases) {
    std::string error;
    auto framebuffer = GLFramebuffer::create(8, 8, c.depth, &error);
    ASSERT_TRUE(framebuffer) << error;
    // Starting at -1 makes a query that writes nothing fail, even for None, which expects 0.
    GLint depthBits = -1, stencilBits = -1;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    EXPECT_EQ(depthBits, c.depthBits) << static_cast<int>(c.depth);
    EXPECT_EQ(stencilBits, c.stencilBits) << static_cast<int>(c.depth);
    EXPECT_EQ(framebuffer->hasStencil(), c.stencilBits > 0);
  }
  // The table above adapts to missing extensions, so this keeps the fallbacks from going unnoticed
  // where both are expected.
  if (caps.renderer.find("llvmpipe") != std::string::npos) {
    EXPECT_TRUE(packed && deep);
  }
}

TEST_F(GLTest, FramebufferRefusesBadSizes) {
  VURN_REQUIRE_GL_CONTEXT(context);
  // A zero side, a negative side and a positive one that is too large; each has to give a reason
  // as well as no framebuffer.
  for (auto [w, h] : {std::pair{0, 10}, std::pair{10, -1}, std::pair{100000, 10}}) {
    std::string error;
    EXPECT_FALSE(GLFramebuffer::create(w, h, true, &error)) << w << "x" << h;
    EXPECT_FALSE(error.empty());
  }
}

TEST_F(GLTest, SecondContextInTheShareGroupSeesTexturesOfTheFirst) {
  VURN_REQUIRE_GL_CONTEXT(main);
  auto worker = GLContext::createSharing(*main);
  ASSERT_TRUE(worker);
  EXPECT_EQ(worker->shareGroup(), main->shareGroup());
  // A context from plain create gets a group of its own, so the equality above is not true of just
  // any two contexts.
  EXPECT_NE(GLContext::create()->shareGroup(), main->shareGroup());

  // The worker thread (as the textures thread does) makes a green 2 × 2 texture.
  GLuint texture = 0;
  std::thread textures([&] {
    // A failed ASSERT here returns from the lambda alone; texture then stays 0 and the check after
    // the join stops the test.
    ASSERT_TRUE(worker->makeCurrent());
    const uint8_t green[16] = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The default minifying filter needs mipmaps. With level 0 alone the texture would be
    // incomplete and would not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, green);
    // Completes the upload before the other context uses the texture.
    glFinish();
    GLContext::clearCurrent();
  });
  textures.join();
  ASSERT_NE(texture, 0u);

  // The main context draws with it.
  ASSERT_TRUE(glIsTexture(texture));
  auto framebuffer = GLFramebuffer::create(16, 16, false);
  ASSERT_TRUE(framebuffer);
  glViewport(0, 0, 16, 16);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrthof(0, 1, 0, 1, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_TEXTURE_2D);
  // The group shares the texture object, not the binding the worker made, so it is bound again
  // here.
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  // Serves as both positions and texture coordinates; in strip order the four corners make two
  // triangles that fill the unit square, and so the viewport.
  const GLfloat quad[] = {0, 0, 1, 0, 0, 1, 1, 1};
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, quad);
  glTexCoordPointer(2, GL_FLOAT, 0, quad);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisable(GL_TEXTURE_2D);
  auto image = framebuffer->readImage();
  EXPECT_EQ(image->pixelAt(8, 8), (Rgba8{0, 255, 0, 255}));
  glDeleteTextures(1, &texture);
}

// The costly part of a framebuffer, its renderbuffers' memory, made on another thread with a
// context of the share group: the framebuffer the drawing context attaches over it is complete,
// keeps its depth and draws.
TEST_F(GLTest, FramebufferOverStorageMadeByAnotherContextDraws) {
  VURN_REQUIRE_GL_CONTEXT(main);
  auto worker = GLContext::createSharing(*main);
  ASSERT_TRUE(worker);
  // Stays empty if the thread's ASSERT returns early, which the check after the join catches.
  std::optional<GLFramebuffer::Storage> storage;
  std::thread([&] {
    ASSERT_TRUE(worker->makeCurrent());
    storage = GLFramebuffer::makeStorage(64, 32, GLDrawableDepth::Depth24Stencil8);
    glFinish();
    GLContext::clearCurrent();
  }).join();
  ASSERT_TRUE(storage);
  std::string error;
  auto framebuffer = GLFramebuffer::attach(*storage, &error);
  ASSERT_TRUE(framebuffer) << error;
  EXPECT_EQ(framebuffer->status(), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE_OES));
  EXPECT_EQ(framebuffer->drawableDepth(), GLDrawableDepth::Depth24Stencil8);
  GLint depthBits = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depthBits);
  // A driver without packed depth and stencil gives 16 bits for this format, so the check is a
  // lower bound.
  EXPECT_GE(depthBits, 16);
  drawTriangle();
  auto image = framebuffer->readImage();
  EXPECT_EQ(image->pixelAt(4, 28), (Rgba8{255, 0, 0, 255}));
  EXPECT_EQ(image->pixelAt(60, 4), (Rgba8{0, 0, 255, 255}));
}

// A context made ahead for the share group goes to the first sharing context asked for, once.
TEST_F(GLTest, SharingContextKeptAheadIsHandedOutOnce) {
  VURN_REQUIRE_GL_CONTEXT(main);
  auto ahead = GLContext::createSharing(*main);
  ASSERT_TRUE(ahead);
  GLContext* const kept = ahead.get();
  main->keepPreparedSharingContext(std::move(ahead));
  auto first = GLContext::createSharing(*main);
  auto second = GLContext::createSharing(*main);
  // first still owns the kept context while second is compared with it, so a new context cannot
  // reuse its address and match by chance.
  EXPECT_EQ(first.get(), kept);
  ASSERT_TRUE(second);
  EXPECT_NE(second.get(), kept);
  EXPECT_EQ(second->shareGroup(), main->shareGroup());
}

TEST_F(GLTest, CurrentContextIsPerThread) {
  VURN_REQUIRE_GL_CONTEXT(context);
  // Starts as a non-null pointer, so reading nullptr afterwards shows that the thread ran and
  // found no current context.
  GLContext* seenOnOtherThread = context.get();
  std::thread([&] { seenOnOtherThread = GLContext::current(); }).join();
  EXPECT_EQ(seenOnOtherThread, nullptr);
  EXPECT_EQ(GLContext::current(), context.get());
  GLContext::clearCurrent();
  EXPECT_EQ(GLContext::current(), nullptr);
}

}  // namespace
}  // namespace platform
