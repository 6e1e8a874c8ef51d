// A GL-drawn view composed into the rendered tree.
#include <gtest/gtest.h>

#include "platform/gl/gles.hpp"
#include "platform/ui/opengl_view.hpp"
#include "platform/ui/renderer.hpp"
#include "ui_test_support.hpp"
#include "tests/support/required_tool.hpp"

using namespace platform;

TEST(OpenGLViewTest, PresentedFrameIsComposedWithTheOtherViews) {
  std::string error;
  auto context = GLContext::create(&error);
  VURN_REQUIRE_TOOL(context, "an OpenGL ES 1 context (" + error + ")");
  ASSERT_TRUE(context->makeCurrent());

  auto root = std::make_shared<View>(Rect(0, 0, 40, 20));
  root->setBackgroundColor(Color::whiteColor());
  auto gl = std::make_shared<OpenGLView>(Rect(20, 0, 20, 20));
  gl->setContentScaleFactor(2);
  root->addSubview(gl);
  auto badge = std::make_shared<View>(Rect(30, 0, 10, 10));
  badge->setBackgroundColor(Color::rgba(0, 1, 0));
  root->addSubview(badge);

  ASSERT_TRUE(gl->bindDrawable(context));
  EXPECT_EQ(gl->drawableWidth(), 40);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // A blue lower half, to see that rows come out top first.
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, 40, 20);
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  ASSERT_TRUE(gl->presentFramebuffer());

  auto image = Renderer::snapshot(*root, 1);
  EXPECT_EQ(image->pixelAt(5, 5), (Rgba8{255, 255, 255, 255}));
  EXPECT_EQ(image->pixelAt(25, 5), (Rgba8{255, 0, 0, 255}));
  EXPECT_EQ(image->pixelAt(25, 15), (Rgba8{0, 0, 255, 255}));
  EXPECT_EQ(image->pixelAt(35, 5), (Rgba8{0, 255, 0, 255}));  // views above the GL view cover it

  // A new size makes a new drawable.
  gl->setFrame(Rect(20, 0, 10, 10));
  ASSERT_TRUE(gl->bindDrawable(context));
  EXPECT_EQ(gl->drawableWidth(), 20);
  gl.reset();
  GLContext::clearCurrent();
}

// Drawing may leave any alpha in the colour buffer (blended labels, buildings); an opaque view
// shows the colours alone, a translucent one lets what lies below show through.
TEST(OpenGLViewTest, AnOpaqueViewIgnoresTheAlphaLeftInTheFrame) {
  std::string error;
  auto context = GLContext::create(&error);
  VURN_REQUIRE_TOOL(context, "an OpenGL ES 1 context (" + error + ")");
  ASSERT_TRUE(context->makeCurrent());
  for (bool opaque : {true, false}) {
    SCOPED_TRACE(opaque);
    auto root = std::make_shared<View>(Rect(0, 0, 10, 10));
    root->setBackgroundColor(Color::whiteColor());
    auto gl = std::make_shared<OpenGLView>(Rect(0, 0, 10, 10));
    gl->setContentScaleFactor(1);
    gl->setOpaque(opaque);
    root->addSubview(gl);
    ASSERT_TRUE(gl->bindDrawable(context));
    glClearColor(0, 0, 0.2f, 0.2f);  // premultiplied: a fifth of blue
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(gl->presentFramebuffer());
    const Rgba8 pixel = Renderer::snapshot(*root, 1)->pixelAt(5, 5);
    if (opaque) {
      EXPECT_EQ(pixel, (Rgba8{0, 0, 51, 255}));
    } else {
      EXPECT_GT(pixel.r, 150) << "the white below shows through";
    }
  }
  GLContext::clearCurrent();
}
