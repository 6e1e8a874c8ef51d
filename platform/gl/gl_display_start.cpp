#include "platform/gl/gl_display_start.hpp"

#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/thread.hpp"
#include "platform/gl/egl_display.hpp"
#include "platform/gl/gl_context.hpp"
#include "platform/gl/gl_driver_lock.hpp"

namespace platform {
namespace {

struct HeadStart {
  std::once_flag started;
  std::unique_ptr<Thread> thread;
  std::mutex mutex;
  std::condition_variable finished;
  bool running = false;
  // Made on the thread, for the first context asked for; null once taken or when none could be.
  std::shared_ptr<GLContext> context;
};

HeadStart& headStart() {
  static NeverDestroyed<HeadStart> state;
  return *state;
}

// At exit the driver's libraries are torn down: the thread must not be inside them then. Registered
// twice (see below); the second call finds the thread joined.
void joinHeadStart() {
  if (Thread* thread = headStart().thread.get(); thread && thread->joinable()) thread->join();
}

// Runs the work's drawing into `target`, or a small framebuffer of the work's depth when there is
// none. Whatever it does wrong stays here: its errors are read off and its exceptions caught, so
// the context is handed over as it would be without it.
void warmDrawing(const GLStartUpWork& work, const GLFramebuffer* target) {
  std::unique_ptr<GLFramebuffer> small;
  if (!target) {
    small = GLFramebuffer::create(16, 16, work.framebufferDepth);
    if (!small) return;
    target = small.get();
  }
  target->bind();
  try {
    work.warmDrawing();
  } catch (const std::exception& error) {
    log(LogLevel::Warning, "gl", std::string("warming the driver's drawing failed: ") + error.what());
  }
  // Each call reads off one recorded error; a lost context may report one for ever.
  for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {
  }
  // The first frame must not wait for this drawing to be rasterised.
  glFinish();
}

// Leaves the context current on no thread, as the one that takes it expects.
void prepare(GLContext& context, const GLStartUpWork& work) {
  const bool framebuffers = work.framebufferWidth > 0 && work.framebufferHeight > 0 && work.framebufferCount > 0;
  if (!framebuffers && !work.warmDrawing) return;
  GLDriverLock driver;
  if (!context.makeCurrent()) return;
  const GLFramebuffer* first = nullptr;
  for (int i = 0; framebuffers && i < work.framebufferCount; ++i) {
    auto framebuffer = GLFramebuffer::create(work.framebufferWidth, work.framebufferHeight, work.framebufferDepth);
    if (!framebuffer) break;
    if (!first) first = framebuffer.get();
    context.keepPreparedFramebuffer(std::move(framebuffer));
  }
  if (work.warmDrawing) warmDrawing(work, first);
  glBindFramebufferOES(GL_FRAMEBUFFER_OES, 0);
  glFlush();
  GLContext::clearCurrent();
}

}  // namespace

void startGLDisplayInBackground(GLStartUpWork work) {
  HeadStart& state = headStart();
  std::call_once(state.started, [&state, &work] {
    {
      std::lock_guard lock(state.mutex);
      state.running = true;
    }
    state.thread = std::make_unique<Thread>("gl display", [&state, work = std::move(work)](Thread&) {
      // The display is one function-local static: a first use on another thread meanwhile waits
      // for this thread to finish making it. Making a context takes tens of milliseconds more,
      // which the first one asked for need not wait for again.
      auto context = detail::makeContextWithoutHeadStart();
      // The display, made just now, tears the driver down at exit before anything registered
      // earlier, the join at the thread's start included: a process that ends while the drawing
      // below still runs must wait for it first (a window that could not open exits at once).
      std::atexit(joinHeadStart);
      if (context) prepare(*context, work);
      std::lock_guard lock(state.mutex);
      state.context = std::move(context);
      state.running = false;
      state.finished.notify_all();
    });
    std::atexit(joinHeadStart);
  });
}

void waitForGLDisplayStart() {
  HeadStart& state = headStart();
  std::unique_lock lock(state.mutex);
  state.finished.wait(lock, [&state] { return !state.running; });
}

namespace detail {

std::shared_ptr<GLContext> takeContextMadeAhead() {
  HeadStart& state = headStart();
  std::unique_lock lock(state.mutex);
  state.finished.wait(lock, [&state] { return !state.running; });
  return std::move(state.context);
}

}  // namespace detail
}  // namespace platform
