#include "platform/gl/gl_display_start.hpp"

#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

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
  // For the first thread that waits for it (GLStartUpWork::whileAwaited); null once taken.
  std::function<void()> whileAwaited;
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

// Runs the work's drawing into a small framebuffer of the work's depth (the code the driver
// builds depends on the formats drawn into, not on the size). Whatever it does wrong stays here:
// its errors are read off and its exceptions caught, so the context is handed over as it would
// be without it.
void warmDrawing(const GLStartUpWork& work) {
  auto small = GLFramebuffer::create(16, 16, work.framebufferDepth);
  if (!small) return;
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
  small.reset();
}

// What a second context of the first one's share group makes on a thread of its own while the
// first draws ahead: the storage of the framebuffers asked for (renderbuffers are shared), and
// the context itself.
struct SecondContextWork {
  std::shared_ptr<GLContext> context;
  std::vector<GLFramebuffer::Storage> storage;
};

SecondContextWork makeOnSecondContext(const GLContext& first, const GLStartUpWork& work, int framebufferCount) {
  SecondContextWork made;
  made.context = GLContext::createSharing(first);
  if (!made.context || !made.context->makeCurrent()) {
    made.context.reset();
    return made;
  }
  for (int i = 0; i < framebufferCount; ++i) {
    auto storage = GLFramebuffer::makeStorage(work.framebufferWidth, work.framebufferHeight, work.framebufferDepth);
    if (!storage) break;
    made.storage.push_back(*storage);
  }
  GLDriverLock driver;
  glFinish();
  GLContext::clearCurrent();
  return made;
}

// Leaves the contexts current on no thread, as the threads that take them expect.
void prepare(GLContext& context, const GLStartUpWork& work) {
  const bool framebuffers = work.framebufferWidth > 0 && work.framebufferHeight > 0 && work.framebufferCount > 0;
  if (!framebuffers && !work.warmDrawing && !work.sharingContext) return;
  SecondContextWork made;
  {
    std::unique_ptr<Thread> second;
    if (framebuffers || work.sharingContext) {
      second = std::make_unique<Thread>("gl display 2", [&made, &context, &work, framebuffers](Thread&) {
        made = makeOnSecondContext(context, work, framebuffers ? work.framebufferCount : 0);
      });
    }
    if (work.warmDrawing) {
      GLDriverLock driver;
      if (context.makeCurrent()) {
        warmDrawing(work);
        glBindFramebufferOES(GL_FRAMEBUFFER_OES, 0);
        glFlush();
        GLContext::clearCurrent();
      }
    }
    // Joined here, without the driver lock: the second thread takes it to let its context go.
  }
  if (!made.storage.empty()) {
    GLDriverLock driver;
    if (context.makeCurrent()) {
      for (const auto& storage : made.storage) context.keepPreparedFramebuffer(GLFramebuffer::attach(storage));
      glBindFramebufferOES(GL_FRAMEBUFFER_OES, 0);
      glFlush();
      GLContext::clearCurrent();
    } else if (made.context && made.context->makeCurrent()) {
      for (const auto& storage : made.storage) GLFramebuffer::deleteStorage(storage);
      glFinish();
      GLContext::clearCurrent();
    }
  }
  if (work.sharingContext) context.keepPreparedSharingContext(std::move(made.context));
}

}  // namespace

void startGLDisplayInBackground(GLStartUpWork work) {
  HeadStart& state = headStart();
  std::call_once(state.started, [&state, &work] {
    {
      std::lock_guard lock(state.mutex);
      state.running = true;
      state.whileAwaited = std::move(work.whileAwaited);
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
  std::function<void()> whileAwaited;
  {
    std::lock_guard lock(state.mutex);
    if (state.running) whileAwaited = std::move(state.whileAwaited);
    state.whileAwaited = nullptr;
  }
  if (whileAwaited) {
    try {
      whileAwaited();
    } catch (const std::exception& error) {
      log(LogLevel::Warning, "gl", std::string("work while the display was awaited failed: ") + error.what());
    }
  }
  std::unique_lock lock(state.mutex);
  state.finished.wait(lock, [&state] { return !state.running; });
  return std::move(state.context);
}

}  // namespace detail
}  // namespace platform
