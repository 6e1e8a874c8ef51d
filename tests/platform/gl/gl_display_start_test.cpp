// The display made on a thread of its own ahead of the first use: GL used at once, from several
// threads, waits for it and draws; a display that cannot be made gives the same reason either
// way; framebuffers made ahead (their memory on a second context) go with the first context, as
// does the second context for the first sharing one asked for; work that fails there leaves the
// context as without it. Each case runs in a fresh child (a death test's re-run), so the display
// is not made yet.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/gl/gl_context.hpp"
#include "platform/gl/gl_display_start.hpp"
#include "platform/gl/gl_framebuffer.hpp"
#include "platform/gl/gles.hpp"
#include "tests/support/required_tool.hpp"

namespace platform {
namespace {

// Clears an 8 × 8 framebuffer of a new context to green and reads a pixel back; the reason when
// anything fails.
std::string drawGreen() {
  std::string error;
  auto context = GLContext::create(&error);
  if (!context) return "no context: " + error;
  if (!context->makeCurrent()) return "not current";
  auto framebuffer = GLFramebuffer::create(8, 8, false, &error);
  if (!framebuffer) return "no framebuffer: " + error;
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  const Rgba8 pixel = framebuffer->readImage()->pixelAt(4, 4);
  framebuffer.reset();
  GLContext::clearCurrent();
  return pixel == Rgba8{0, 255, 0, 255} ? "" : "the pixel is not green";
}

// A fresh process's reason for having no context, with the display made here or on its thread.
std::string reasonWithoutVendors(bool inBackground) {
  ::setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/vendor.json", 1);
  if (inBackground) startGLDisplayInBackground();
  std::string error;
  return GLContext::create(&error) ? "a context" : error;
}

TEST(GLDisplayStart, GLUsedAtOnceWaitsForTheDisplayAndDraws) {
  VURN_REQUIRE_TOOL(GLContext::isAvailable(), "an OpenGL ES 1 context");
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        startGLDisplayInBackground();
        std::vector<std::string> failures(4);
        std::vector<std::thread> threads;
        for (size_t i = 1; i < failures.size(); ++i) threads.emplace_back([&failures, i] { failures[i] = drawGreen(); });
        failures[0] = drawGreen();
        for (auto& thread : threads) thread.join();
        for (const auto& failure : failures) {
          if (!failure.empty()) {
            std::fprintf(stderr, "failed: %s\n", failure.c_str());
            std::exit(1);
          }
        }
        std::fprintf(stderr, "all drew\n");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "all drew");
}

TEST(GLDisplayStart, DisplayThatCannotBeMadeGivesTheSameReason) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Without the head start first, then with it: each child prints its reason.
  for (bool inBackground : {false, true}) {
    SCOPED_TRACE(inBackground ? "made on its thread" : "made at first use");
    EXPECT_EXIT(
        {
          std::fprintf(stderr, "reason: %s\n", reasonWithoutVendors(inBackground).c_str());
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), "reason: no default EGL display");
  }
}

// The framebuffer the start-up's drawing found bound, and its stencil bits.
GLint warmedInto = -1;
GLint warmedStencilBits = -1;

void recordWhereItDraws() {
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &warmedInto);
  glGetIntegerv(GL_STENCIL_BITS, &warmedStencilBits);
}

// In a child: the first context after a start-up asking for `work`; prints what it found.
void reportFramebuffersMadeAhead(const GLStartUpWork& work) {
  startGLDisplayInBackground(work);
  std::string error;
  auto context = GLContext::create(&error);
  if (!context || !context->makeCurrent()) {
    std::fprintf(stderr, "no context: %s\n", error.c_str());
    std::exit(1);
  }
  const auto stencilBits = [] {
    GLint bits = -1;
    glGetIntegerv(GL_STENCIL_BITS, &bits);
    return bits;
  };
  // Nothing the start-up's drawing did wrong is left for the context's next user to read.
  const GLenum pendingError = glGetError();
  int taken = 0;
  bool allComplete = true, stencil = true;
  while (auto framebuffer = context->takePreparedFramebuffer(64, 32, work.framebufferDepth)) {
    ++taken;
    framebuffer->bind();
    allComplete = allComplete && framebuffer->status() == GL_FRAMEBUFFER_COMPLETE_OES;
    stencil = stencil && (!framebuffer->hasStencil() || stencilBits() == 8);
  }
  const bool otherSize = context->takePreparedFramebuffer(32, 64, work.framebufferDepth) != nullptr;
  std::fprintf(stderr, "taken %d complete %d stencil %d other size %d; %s; warmed in one %d with stencil %d; pending error 0x%x\n",
               taken, allComplete, stencil, otherSize, drawGreen().empty() ? "draws" : "does not draw", warmedInto > 0,
               warmedStencilBits, pendingError);
  std::exit(0);
}

TEST(GLDisplayStart, FramebuffersMadeAheadGoWithTheFirstContext) {
  VURN_REQUIRE_TOOL(GLContext::isAvailable(), "an OpenGL ES 1 context");
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(reportFramebuffersMadeAhead(GLStartUpWork{.framebufferWidth = 64,
                                                        .framebufferHeight = 32,
                                                        .framebufferDepth = GLDrawableDepth::Depth24Stencil8,
                                                        .framebufferCount = 2,
                                                        .warmDrawing = {},
                                                        .sharingContext = false,
                                                        .whileAwaited = {}}),
              ::testing::ExitedWithCode(0), "taken 2 complete 1 stencil 1 other size 0; draws");
}

TEST(GLDisplayStart, StartUpWorkThatFailsLeavesAContextThatDraws) {
  VURN_REQUIRE_TOOL(GLContext::isAvailable(), "an OpenGL ES 1 context");
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A side past what a framebuffer may have: none is made, and the context is still handed out.
  EXPECT_EXIT(reportFramebuffersMadeAhead(GLStartUpWork{.framebufferWidth = 64,
                                                        .framebufferHeight = 1 << 20,
                                                        .framebufferDepth = GLDrawableDepth::Depth16,
                                                        .framebufferCount = 2,
                                                        .warmDrawing = {},
                                                        .sharingContext = false,
                                                        .whileAwaited = {}}),
              ::testing::ExitedWithCode(0), "taken 0 complete 1 stencil 1 other size 0; draws");
}

// The driver warmed with a view's drawing ahead: it draws into a framebuffer of the depth asked
// for (the code it builds depends on it), whether or not framebuffers are made ahead.
TEST(GLDisplayStart, DrawingAheadRunsInAFramebufferOfTheDepthAskedFor) {
  VURN_REQUIRE_TOOL(GLContext::isAvailable(), "an OpenGL ES 1 context");
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    int width, height, count;
    const char* said;
  };
  for (const Case& c : {Case{64, 32, 2, "taken 2 .*draws; warmed in one 1 with stencil 8; pending error 0x0"},
                        Case{0, 0, 0, "taken 0 .*draws; warmed in one 1 with stencil 8; pending error 0x0"}}) {
    GLStartUpWork work;
    work.framebufferWidth = c.width;
    work.framebufferHeight = c.height;
    work.framebufferDepth = GLDrawableDepth::Depth24Stencil8;
    work.framebufferCount = c.count;
    work.warmDrawing = recordWhereItDraws;
    EXPECT_EXIT(reportFramebuffersMadeAhead(work), ::testing::ExitedWithCode(0), c.said) << c.width << "x" << c.height;
  }
}

// In a child: whether the first two sharing contexts asked for after a start-up that made one
// ahead see the first context's texture, each current on a thread of its own (as the map's
// textures thread).
void reportSharingContexts() {
  startGLDisplayInBackground(GLStartUpWork{.framebufferWidth = 64,
                                           .framebufferHeight = 32,
                                           .framebufferDepth = GLDrawableDepth::Depth16,
                                           .framebufferCount = 2,
                                           .warmDrawing = {},
                                           .sharingContext = true,
                                           .whileAwaited = {}});
  auto first = GLContext::create();
  if (!first || !first->makeCurrent()) std::exit(1);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  const uint8_t pixel[4] = {0, 255, 0, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  glFinish();
  std::string seen;
  for (int i = 0; i < 2; ++i) {
    auto sharing = GLContext::createSharing(*first);
    std::thread([&] {
      const bool current = sharing && sharing->makeCurrent();
      seen += current && glIsTexture(texture) ? "sees " : "does not see ";
      GLContext::clearCurrent();
    }).join();
  }
  std::fprintf(stderr, "%s\n", seen.c_str());
  std::exit(0);
}

// The second context made ahead is of the first one's share group, and so is the one made after.
TEST(GLDisplayStart, SecondContextMadeAheadSharesWithTheFirst) {
  VURN_REQUIRE_TOOL(GLContext::isAvailable(), "an OpenGL ES 1 context");
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(reportSharingContexts(), ::testing::ExitedWithCode(0), "sees sees");
}

// The work given for the wait, and what it saw.
std::mutex awaitedMutex;
std::condition_variable awaitedRan;
int awaitedRuns = 0;
bool awaitedOnTheAskingThread = false;

// In a child: asks for the context while the start-up still works (its drawing ahead holds it
// until the work for the wait has run, at most 30 s) or once it is done; prints what ran where.
void reportWorkWhileAwaited(bool askWhileItWorks, bool workThrows) {
  const std::thread::id asking = std::this_thread::get_id();
  GLStartUpWork work{.framebufferWidth = 0,
                     .framebufferHeight = 0,
                     .framebufferDepth = GLDrawableDepth::Depth16,
                     .framebufferCount = 0,
                     .warmDrawing = {},
                     .sharingContext = false,
                     .whileAwaited = [asking, workThrows] {
                       {
                         std::lock_guard lock(awaitedMutex);
                         ++awaitedRuns;
                         awaitedOnTheAskingThread = std::this_thread::get_id() == asking;
                       }
                       awaitedRan.notify_all();
                       if (workThrows) throw std::runtime_error("no fonts");
                     }};
  if (askWhileItWorks) {
    work.warmDrawing = [] {
      std::unique_lock lock(awaitedMutex);
      awaitedRan.wait_for(lock, std::chrono::seconds(30), [] { return awaitedRuns > 0; });
    };
  }
  startGLDisplayInBackground(std::move(work));
  if (!askWhileItWorks) waitForGLDisplayStart();
  const std::string drawn = drawGreen();
  const std::string drawnAgain = drawGreen();
  std::lock_guard lock(awaitedMutex);
  std::fprintf(stderr, "runs %d, on the asking thread %d; %s\n", awaitedRuns, awaitedOnTheAskingThread,
               drawn.empty() && drawnAgain.empty() ? "draws" : ("does not draw: " + drawn + drawnAgain).c_str());
  std::exit(0);
}

// The first thread to ask for the context while the start-up still works runs the process's
// work for the wait first, once; one that asks later finds the context ready and runs nothing;
// work that throws still leaves the context handed out.
TEST(GLDisplayStart, WorkForTheWaitRunsOnceOnTheFirstThreadThatWaits) {
  VURN_REQUIRE_TOOL(GLContext::isAvailable(), "an OpenGL ES 1 context");
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    bool askWhileItWorks;
    bool workThrows;
    const char* expected;
  };
  const Case cases[] = {
      {true, false, "runs 1, on the asking thread 1; draws"},
      {true, true, "runs 1, on the asking thread 1; draws"},
      {false, false, "runs 0, on the asking thread 0; draws"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.askWhileItWorks ? "asked while it works" : "asked after") +
                 (c.workThrows ? ", the work throws" : ""));
    EXPECT_EXIT(reportWorkWhileAwaited(c.askWhileItWorks, c.workThrows), ::testing::ExitedWithCode(0), c.expected);
  }
}

// Drawing ahead that fails, with GL errors or an exception, leaves the context handed out and
// drawing, with its framebuffers and no error pending.
TEST(GLDisplayStart, DrawingAheadThatFailsLeavesAContextThatDraws) {
  VURN_REQUIRE_TOOL(GLContext::isAvailable(), "an OpenGL ES 1 context");
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto work = [](void (*drawing)()) {
    return GLStartUpWork{.framebufferWidth = 64,
                         .framebufferHeight = 32,
                         .framebufferDepth = GLDrawableDepth::Depth16,
                         .framebufferCount = 2,
                         .warmDrawing = drawing,
                         .sharingContext = true,
                         .whileAwaited = {}};
  };
  EXPECT_EXIT(reportFramebuffersMadeAhead(work([] {
                recordWhereItDraws();
                glEnable(0x1234);
                glDrawArrays(0x1234, 0, -1);
              })),
              ::testing::ExitedWithCode(0), "taken 2 complete 1 .*draws; warmed in one 1 with stencil 0; pending error 0x0");
  EXPECT_EXIT(reportFramebuffersMadeAhead(work([] {
                recordWhereItDraws();
                glEnable(0x1234);
                throw std::runtime_error("out of memory");
              })),
              ::testing::ExitedWithCode(0), "taken 2 complete 1 .*draws; warmed in one 1 with stencil 0; pending error 0x0");
}

}  // namespace
}  // namespace platform
