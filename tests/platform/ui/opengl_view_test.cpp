// A GL-drawn view composed into the rendered tree.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "platform/gl/gl_capabilities.hpp"
#include "platform/gl/gl_driver_lock.hpp"
#include "platform/gl/gl_frame_fence.hpp"
#include "platform/gl/gl_framebuffer.hpp"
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

namespace {

// The picture as presenting made it before read-backs were deferred: read, flip into a second
// buffer, force the alpha of an opaque view, copy into an image.
ImageRef readTheOldWay(int width, int height, double scale, bool opaque) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  std::vector<uint8_t> flipped(pixels.size());
  for (int row = 0; row < height; ++row) {
    std::memcpy(&flipped[row * rowBytes], &pixels[(height - 1 - row) * rowBytes], rowBytes);
  }
  if (opaque) {
    for (size_t i = 3; i < flipped.size(); i += 4) flipped[i] = 255;
  }
  return Image::fromRgba(width, height, flipped, true, scale);
}

// Bands of colour and alpha that differ in every row and column, so a row out of place, a
// mirrored column or a lost alpha shows.
void drawBands(int width, int height, int seed) {
  glEnable(GL_SCISSOR_TEST);
  for (int row = 0; row < height; ++row) {
    for (int band = 0; band < 3; ++band) {
      const int x = band * width / 3, w = (band + 1) * width / 3 - x;
      if (w <= 0) continue;
      glScissor(x, row, w, 1);
      const float a = static_cast<float>((row * 7 + band * 3 + seed) % 11) / 10.0f;
      glClearColor(a * static_cast<float>(row % 5) / 4, a * static_cast<float>(band) / 2,
                   a * static_cast<float>(seed % 3) / 2, a);
      glClear(GL_COLOR_BUFFER_BIT);
    }
  }
  glDisable(GL_SCISSOR_TEST);
}

}  // namespace

TEST(OpenGLViewTest, PresentedPictureEqualsTheOldReadBackAtEverySize) {
  std::string error;
  auto context = GLContext::create(&error);
  VURN_REQUIRE_TOOL(context, "an OpenGL ES 1 context (" + error + ")");
  ASSERT_TRUE(context->makeCurrent());
  struct Case {
    int width, height;
    double scale;
  };
  const Case cases[] = {{1, 1, 1}, {1, 7, 1}, {7, 1, 1}, {3, 5, 1}, {13, 9, 1}, {33, 17, 1}, {5, 4, 2}, {320, 7, 2}};
  for (const Case& c : cases) {
    for (bool opaque : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " @" << c.scale << " opaque " << opaque);
      auto gl = std::make_shared<OpenGLView>(Rect(0, 0, c.width / c.scale, c.height / c.scale));
      gl->setContentScaleFactor(c.scale);
      gl->setOpaque(opaque);
      // Several frames, so each of the framebuffers that take turns is presented and read.
      for (int frame = 0; frame < 3; ++frame) {
        ASSERT_TRUE(gl->bindDrawable(context));
        ASSERT_EQ(gl->drawableWidth(), c.width);
        ASSERT_EQ(gl->drawableHeight(), c.height);
        drawBands(c.width, c.height, frame);
        const ImageRef expected = readTheOldWay(c.width, c.height, c.scale, opaque);
        ASSERT_TRUE(gl->presentFramebuffer());
        EXPECT_EQ(gl->drawableWidth(), c.width) << "the drawable keeps its size between frames";
        const ImageRef presented = gl->layer().contents();
        ASSERT_TRUE(presented);
        EXPECT_EQ(presented->pixelWidth(), c.width);
        EXPECT_EQ(presented->pixelHeight(), c.height);
        EXPECT_EQ(presented->scale(), c.scale);
        EXPECT_EQ(presented->rgbaPixels(true), expected->rgbaPixels(true)) << "frame " << frame;
      }
    }
  }
  GLContext::clearCurrent();
}

// The picture is read when someone looks, which may be after the next frame has begun or after
// another context became current: it is still the presented frame, and the current context is
// left as it was.
TEST(OpenGLViewTest, ALaterLookShowsThePresentedFrameNotTheOneBeingDrawn) {
  std::string error;
  auto context = GLContext::create(&error);
  VURN_REQUIRE_TOOL(context, "an OpenGL ES 1 context (" + error + ")");
  auto other = GLContext::create(&error);
  ASSERT_TRUE(other);
  ASSERT_TRUE(context->makeCurrent());
  auto gl = std::make_shared<OpenGLView>(Rect(0, 0, 4, 4));
  gl->setContentScaleFactor(1);
  auto clearTo = [](float r, float g, float b) {
    glClearColor(r, g, b, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  };

  ASSERT_TRUE(gl->bindDrawable(context));
  clearTo(1, 0, 0);
  ASSERT_TRUE(gl->presentFramebuffer());
  // A frame drawn and not presented (a map picture taken off screen) does not show.
  ASSERT_TRUE(gl->bindDrawable(context));
  clearTo(0, 1, 0);
  ASSERT_TRUE(other->makeCurrent());
  EXPECT_EQ(gl->layer().contents()->pixelAt(1, 1), (Rgba8{255, 0, 0, 255}));
  EXPECT_EQ(GLContext::current(), other.get());

  ASSERT_TRUE(context->makeCurrent());
  ASSERT_TRUE(gl->bindDrawable(context));
  clearTo(0, 0, 1);
  ASSERT_TRUE(gl->presentFramebuffer());
  // Letting go of the framebuffers keeps the last presented frame as the contents.
  gl->deleteDrawable();
  EXPECT_FALSE(gl->layer().hasContentsSource());
  EXPECT_EQ(gl->layer().contents()->pixelAt(1, 1), (Rgba8{0, 0, 255, 255}));
  // Contents set by hand replace a frame not yet read.
  ASSERT_TRUE(gl->bindDrawable(context));
  clearTo(1, 1, 0);
  ASSERT_TRUE(gl->presentFramebuffer());
  gl->layer().setContents(Image::withColor(Color::whiteColor(), {4, 4}));
  EXPECT_EQ(gl->layer().contents()->pixelAt(1, 1), (Rgba8{255, 255, 255, 255}));
  gl.reset();
  GLContext::clearCurrent();
}

namespace {

// Fills the bound framebuffer with one colour.
void clearTo(const Rgba8& c) {
  glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
}

// Draws a 2 × 2 view with `frame` as its colour and presents it.
void drawAndPresent(OpenGLView& view, const std::shared_ptr<GLContext>& context, const Rgba8& frame) {
  ASSERT_TRUE(context->makeCurrent());
  ASSERT_TRUE(view.bindDrawable(context));
  clearTo(frame);
  ASSERT_TRUE(view.presentFramebuffer());
}

const Rgba8 kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255};

// A square RGBA texture of one colour, sampled nearest, on the current context.
GLuint makeTexture(const Rgba8& c, int size) {
  std::vector<uint8_t> pixels;
  for (int i = 0; i < size * size; ++i) pixels.insert(pixels.end(), {c.r, c.g, c.b, c.a});
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return texture;
}

// Draws `texture` over the whole bound framebuffer, `times` times.
void drawTextureOverAll(GLuint texture, int times = 1) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture);
  const float corners[] = {-1, -1, 1, -1, 1, 1, -1, 1}, coordinates[] = {0, 0, 1, 0, 1, 1, 0, 1};
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, corners);
  glTexCoordPointer(2, GL_FLOAT, 0, coordinates);
  for (int i = 0; i < times; ++i) glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisable(GL_TEXTURE_2D);
}

}  // namespace

// Whoever reads a view's picture (its layer's contents, a snapshot of the tree, the window) gets
// the frame presented last, whatever was read in between, with one or two GL views on one
// context or on two.
TEST(OpenGLViewTest, EveryReaderGetsTheLastPresentedFrame) {
  std::string error;
  auto first = GLContext::create(&error);
  VURN_REQUIRE_TOOL(first, "an OpenGL ES 1 context (" + error + ")");
  auto second = GLContext::create(&error);
  ASSERT_TRUE(second);
  enum class Between { Nothing, Contents, Snapshot, OtherViewsFrame };
  enum class Reader { Contents, Snapshot };
  struct Case {
    const char* name;
    bool twoViews, twoContexts;
    Between between;  // done after frame A is presented, before frame B is drawn
    Reader reader;
  };
  const Case cases[] = {
      {"A then B", false, false, Between::Nothing, Reader::Contents},
      {"A read, then B", false, false, Between::Contents, Reader::Contents},
      {"A in a snapshot, then B in a snapshot", false, false, Between::Snapshot, Reader::Snapshot},
      {"two views on one context", true, false, Between::OtherViewsFrame, Reader::Snapshot},
      {"two views on one context, read in between", true, false, Between::Snapshot, Reader::Snapshot},
      {"two views on two contexts", true, true, Between::OtherViewsFrame, Reader::Snapshot},
      {"two views on two contexts, read in between", true, true, Between::Snapshot, Reader::Contents},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto root = std::make_shared<View>(Rect(0, 0, 4, 2));
    auto left = std::make_shared<OpenGLView>(Rect(0, 0, 2, 2));
    auto right = std::make_shared<OpenGLView>(Rect(2, 0, 2, 2));
    for (auto& view : {left, right}) {
      view->setContentScaleFactor(1);
      root->addSubview(view);
    }
    const auto& rightContext = c.twoContexts ? second : first;
    auto look = [&](Reader reader) {
      if (reader == Reader::Contents) {
        return std::pair{left->layer().contents()->pixelAt(1, 1),
                         c.twoViews ? right->layer().contents()->pixelAt(1, 1) : Rgba8{}};
      }
      ImageRef picture = Renderer::snapshot(*root, 1);
      return std::pair{picture->pixelAt(1, 1), picture->pixelAt(3, 1)};
    };

    drawAndPresent(*left, first, kRed);
    if (c.twoViews) drawAndPresent(*right, rightContext, kWhite);
    if (c.between == Between::Contents || c.between == Between::Snapshot) {
      EXPECT_EQ(look(c.between == Between::Contents ? Reader::Contents : Reader::Snapshot).first, kRed);
    }
    if (c.between == Between::OtherViewsFrame) drawAndPresent(*right, rightContext, kBlue);
    drawAndPresent(*left, first, kGreen);
    if (c.twoViews) drawAndPresent(*right, rightContext, kBlue);
    const auto [seenLeft, seenRight] = look(c.reader);
    EXPECT_EQ(seenLeft, kGreen);
    if (c.twoViews) {
      EXPECT_EQ(seenRight, kBlue);
    }
    // A third frame drawn and not yet presented does not show.
    ASSERT_TRUE(first->makeCurrent());
    ASSERT_TRUE(left->bindDrawable(first));
    clearTo(kWhite);
    EXPECT_EQ(look(c.reader).first, kGreen);
    left.reset();
    right.reset();
    root.reset();
  }
  GLContext::clearCurrent();
}

// A 2 × 2 view drawn at one pixel a point, its context current.
class SmallOpenGLViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    context = GLContext::create(&error);
    VURN_REQUIRE_TOOL(context, "an OpenGL ES 1 context (" + error + ")");
    ASSERT_TRUE(context->makeCurrent());
    gl = std::make_shared<OpenGLView>(Rect(0, 0, 2, 2));
    gl->setContentScaleFactor(1);
  }
  void TearDown() override {
    gl.reset();
    GLContext::clearCurrent();
  }
  std::shared_ptr<GLContext> context;
  std::shared_ptr<OpenGLView> gl;
};

// A present with no new frame bound shows the same frame again, not the one before it.
TEST_F(SmallOpenGLViewTest, APresentWithoutANewFrameKeepsTheLastOne) {
  EXPECT_FALSE(gl->presentFramebuffer()) << "nothing was ever drawn";
  drawAndPresent(*gl, context, kRed);
  drawAndPresent(*gl, context, kGreen);
  ASSERT_TRUE(gl->presentFramebuffer());
  EXPECT_EQ(gl->layer().contents()->pixelAt(1, 1), kGreen);
  ASSERT_TRUE(gl->presentFramebuffer());
  EXPECT_EQ(gl->layer().contents()->pixelAt(1, 1), kGreen);
}

// The main thread's context, current, and a second one of its share group for another thread,
// as the map's textures thread has.
class TwoContextsOpenGLViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    context = GLContext::create(&error);
    VURN_REQUIRE_TOOL(context, "an OpenGL ES 1 context (" + error + ")");
    loader = GLContext::createSharing(*context, &error);
    ASSERT_TRUE(loader) << error;
    ASSERT_TRUE(context->makeCurrent());
  }
  std::shared_ptr<GLContext> context, loader;
};

// The map's textures thread changes textures in a context of the same share group while a
// presented frame waits to be read: the picture is the frame as drawn, with the texture's
// contents of that moment.
TEST_F(TwoContextsOpenGLViewTest, TexturesChangedByAnotherContextAfterThePresentDoNotShow) {
  // Large and drawn many times over, so the frame is still being rasterised when the write comes.
  auto gl = std::make_shared<OpenGLView>(Rect(0, 0, 512, 512));
  gl->setContentScaleFactor(1);
  std::vector<uint8_t> green(16 * 16 * 4);
  for (size_t i = 0; i < green.size(); i += 4) green[i + 1] = green[i + 3] = 255;
  const GLuint texture = makeTexture(kRed, 16);
  glFinish();

  ASSERT_TRUE(gl->bindDrawable(context));
  clearTo(kBlue);
  drawTextureOverAll(texture, 64);
  ASSERT_TRUE(gl->presentFramebuffer());

  std::thread textures([&] {
    // As the map's textures thread writes: under the driver lock.
    GLDriverLock driver;
    ASSERT_TRUE(loader->makeCurrent());
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 16, 16, GL_RGBA, GL_UNSIGNED_BYTE, green.data());
    glFinish();
    GLContext::clearCurrent();
  });
  textures.join();
  EXPECT_EQ(gl->layer().contents()->pixelAt(8, 8), kRed);
  glDeleteTextures(1, &texture);
  gl.reset();
  GLContext::clearCurrent();
}

// The map's tiles and labels arrive as new textures made by its textures thread. Such a write
// cannot change a frame in flight, so it takes the driver lock without waiting for the frames
// presented before (the drawing thread's next frame waited behind that wait); the next frame
// draws the new texture, and the frame in flight keeps its picture. A hold that may change a
// texture in place, even inside that one, still waits.
TEST_F(TwoContextsOpenGLViewTest, ANewTextureIsMadeWithoutWaitingForTheFrameInFlight) {
  auto gl = std::make_shared<OpenGLView>(Rect(0, 0, 64, 64));
  gl->setContentScaleFactor(1);
  drawAndPresent(*gl, context, kRed);

  GLuint texture = 0;
  int unawaitedWhileMaking = -1, unawaitedAfterInnerHold = -1;
  std::thread textures([&] {
    GLDriverLock driver{GLDriverLock::NewTexturesOnly{}};
    unawaitedWhileMaking = detail::unawaitedFramesOfOtherThreads();
    ASSERT_TRUE(loader->makeCurrent());
    texture = makeTexture(kGreen, 4);
    glFlush();
    {
      GLDriverLock inPlace;
      unawaitedAfterInnerHold = detail::unawaitedFramesOfOtherThreads();
    }
    GLContext::clearCurrent();
  });
  textures.join();
  EXPECT_GE(unawaitedWhileMaking, 1) << "the new texture waited for the frame in flight";
  EXPECT_EQ(unawaitedAfterInnerHold, 0) << "a hold that may change textures in place did not wait";
  EXPECT_EQ(gl->layer().contents()->pixelAt(32, 32), kRed);

  ASSERT_TRUE(context->makeCurrent());
  ASSERT_TRUE(gl->bindDrawable(context));
  clearTo(kBlue);
  drawTextureOverAll(texture);
  ASSERT_TRUE(gl->presentFramebuffer());
  EXPECT_EQ(gl->layer().contents()->pixelAt(32, 32), kGreen) << "the new texture in the next frame";
  glDeleteTextures(1, &texture);
  gl.reset();
  GLContext::clearCurrent();
}

// The map asks for a stencil beside its depth: a view's framebuffers are made again with the new
// format at the next bind, and the last presented frame stays its picture meanwhile.
TEST_F(SmallOpenGLViewTest, AChangedDepthFormatRemakesTheFramebuffersAndKeepsThePicture) {
  const auto bits = [] {
    GLint depth = -1, stencil = -1;
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    glGetIntegerv(GL_STENCIL_BITS, &stencil);
    return std::pair{depth, stencil};
  };
  EXPECT_EQ(gl->drawableDepth(), GLDrawableDepth::Depth16);
  drawAndPresent(*gl, context, kRed);
  ASSERT_TRUE(gl->bindDrawable(context));
  EXPECT_EQ(bits(), (std::pair<GLint, GLint>{16, 0}));

  gl->setDrawableDepth(GLDrawableDepth::Depth24Stencil8);
  ASSERT_TRUE(gl->bindDrawable(context));
  if (GLCapabilities::query().has("GL_OES_packed_depth_stencil")) {
    EXPECT_EQ(bits(), (std::pair<GLint, GLint>{24, 8}));
  }
  EXPECT_EQ(gl->layer().contents()->pixelAt(1, 1), kRed) << "the frame presented before the change";
  drawAndPresent(*gl, context, kGreen);
  EXPECT_EQ(gl->layer().contents()->pixelAt(1, 1), kGreen);
}

// Framebuffers made ahead with the context (the GL start-up thread's) serve the first frames of a
// view of their size and depth, in turn; the others stay for a view that matches them.
TEST_F(SmallOpenGLViewTest, FramebuffersMadeAheadServeTheFirstFramesOfAMatchingView) {
  const auto bound = [] {
    GLint framebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &framebuffer);
    return static_cast<GLuint>(framebuffer);
  };
  std::vector<GLuint> madeAhead;
  for (int i = 0; i < 2; ++i) {
    auto framebuffer = GLFramebuffer::create(2, 2, GLDrawableDepth::Depth16);
    ASSERT_TRUE(framebuffer);
    madeAhead.push_back(framebuffer->framebuffer());
    context->keepPreparedFramebuffer(std::move(framebuffer));
  }
  context->keepPreparedFramebuffer(GLFramebuffer::create(2, 2, GLDrawableDepth::None));

  ASSERT_TRUE(gl->bindDrawable(context));
  EXPECT_EQ(bound(), madeAhead[0]);
  drawAndPresent(*gl, context, kRed);
  EXPECT_EQ(gl->layer().contents()->pixelAt(1, 1), kRed);
  ASSERT_TRUE(gl->bindDrawable(context));
  EXPECT_EQ(bound(), madeAhead[1]);
  drawAndPresent(*gl, context, kGreen);
  EXPECT_EQ(gl->layer().contents()->pixelAt(1, 1), kGreen);

  EXPECT_FALSE(context->takePreparedFramebuffer(2, 2, GLDrawableDepth::Depth16));
  EXPECT_TRUE(context->takePreparedFramebuffer(2, 2, GLDrawableDepth::None)) << "another depth is kept";
}
