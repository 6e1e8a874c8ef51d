/*
 * Keeps one EGL fence for each thread that has presented a frame, so that other threads can wait
 * for that frame before they change what it samples. fencePresentedFrame records or replaces the
 * calling thread's fence; awaitFramesOfOtherThreads waits for the others' fences and removes them.
 * The list has no lock of its own and relies on the caller holding the driver lock.
 */
#include "platform/gl/gl_frame_fence.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/gl/egl_display.hpp"

namespace platform::detail {
namespace {

struct FenceFunctions {
  PFNEGLCREATESYNCKHRPROC create = nullptr;
  PFNEGLCLIENTWAITSYNCKHRPROC wait = nullptr;
  PFNEGLDESTROYSYNCKHRPROC destroy = nullptr;
  bool available() const { return create && wait && destroy; }
};

// Looked up once. If the extension is missing the pointers stay null, fencePresentedFrame returns
// false and the list stays empty.
const FenceFunctions& fenceFunctions() {
  static const FenceFunctions functions = [] {
    FenceFunctions found;
    if (!EglDisplay::shared().hasExtension("EGL_KHR_fence_sync")) return found;
    found.create = reinterpret_cast<PFNEGLCREATESYNCKHRPROC>(eglGetProcAddress("eglCreateSyncKHR"));
    found.wait = reinterpret_cast<PFNEGLCLIENTWAITSYNCKHRPROC>(eglGetProcAddress("eglClientWaitSyncKHR"));
    found.destroy = reinterpret_cast<PFNEGLDESTROYSYNCKHRPROC>(eglGetProcAddress("eglDestroySyncKHR"));
    return found;
  }();
  return functions;
}

struct PresentedFrame {
  std::thread::id thread;
  EGLSyncKHR fence;
};

// One entry a drawing thread: a context's fences signal in order, so its newest covers the rest.
std::vector<PresentedFrame>& presentedFrames() {
  static NeverDestroyed<std::vector<PresentedFrame>> frames;
  return *frames;
}

}  // namespace

bool fencePresentedFrame() {
  const FenceFunctions& egl = fenceFunctions();
  if (!egl.available()) return false;
  const EGLDisplay display = EglDisplay::shared().display();
  const EGLSyncKHR fence = egl.create(display, EGL_SYNC_FENCE_KHR, nullptr);
  if (fence == EGL_NO_SYNC_KHR) return false;
  auto& frames = presentedFrames();
  const std::thread::id self = std::this_thread::get_id();
  const auto own = std::find_if(frames.begin(), frames.end(), [&](const PresentedFrame& f) { return f.thread == self; });
  if (own == frames.end()) {
    frames.push_back({self, fence});
  } else {
    // The new fence is created before the old one is destroyed, so a failed creation above leaves
    // the earlier frame's fence in place.
    egl.destroy(display, own->fence);
    own->fence = fence;
  }
  return true;
}

void awaitFramesOfOtherThreads() {
  auto& frames = presentedFrames();
  // Entries are added only after available() held, so past this check the function pointers are
  // not null.
  if (frames.empty()) return;
  const FenceFunctions& egl = fenceFunctions();
  const EGLDisplay display = EglDisplay::shared().display();
  const std::thread::id self = std::this_thread::get_id();
  // With entries for threads A, B and C, a call from B waits for A and C and leaves only B's
  // entry, which A or C will wait for in turn.
  std::erase_if(frames, [&](const PresentedFrame& frame) {
    if (frame.thread == self) return false;
    // The flags of 0 request no flush and the timeout has no end, so the presenting thread must
    // have flushed its fence's commands already.
    if (egl.wait(display, frame.fence, 0, EGL_FOREVER_KHR) == EGL_FALSE) {
      // A fence that cannot be waited for is gone with its display; nothing is left to wait for.
      log(LogLevel::Warning, "gl", "waiting for a presented frame failed: " + eglErrorName(eglGetError()));
    }
    egl.destroy(display, frame.fence);
    return true;
  });
}

int unawaitedFramesOfOtherThreads() {
  const std::thread::id self = std::this_thread::get_id();
  return static_cast<int>(std::count_if(presentedFrames().begin(), presentedFrames().end(),
                                        [&](const PresentedFrame& frame) { return frame.thread != self; }));
}

}  // namespace platform::detail
