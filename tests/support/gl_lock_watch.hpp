#pragma once
// Watches how a test process's threads share the GL driver. The executable's own definitions of
// these GL entry points stand in front of the driver's (as bench/support/gl_call_counter.cpp
// does): each texture write made off the drawing thread, and each call on the drawing thread
// that queues drawing (a draw or a clear, which also retire the queues of finished frames), is
// counted with whether the calling thread held the GL driver lock
// (platform/gl/gl_driver_lock.hpp), then passed on. Flushing, finishing and reading back change
// no queue that a texture write looks through, and are not counted.
//
// Include it in exactly one source file of a test executable of its own: it sees every GL call of
// the process. GL_LOCK_WATCH_DEFINE_ENTRY_POINTS in that file defines the entry points.
#include <dlfcn.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/gl/gl_driver_lock.hpp"
#include "platform/gl/gles.hpp"

namespace testsupport {

struct GLLockCounts {
  int64_t writes = 0;           // texture writes off the drawing thread
  int64_t unlockedWrites = 0;   // of which without the lock
  int64_t drawing = 0;          // draws and clears on the drawing thread
  int64_t unlockedDrawing = 0;  // of which without the lock
  std::string firstUnlockedWrite, firstUnlockedDrawing;  // the first such call of each kind
};

class GLLockWatch {
 public:
  static GLLockWatch& shared() {
    static GLLockWatch watch;
    return watch;
  }
  // Counts from zero, the calling thread being the drawing thread.
  void start() {
    std::lock_guard lock(mutex_);
    counts_ = {};
    drawingThread_ = std::this_thread::get_id();
    watching_ = true;
  }
  void stop() { watching_ = false; }
  GLLockCounts counts() {
    std::lock_guard lock(mutex_);
    return counts_;
  }

  void write(const char* call) {
    if (!watching_.load() || std::this_thread::get_id() == drawingThread()) return;
    count(call, &GLLockCounts::writes, &GLLockCounts::unlockedWrites, &GLLockCounts::firstUnlockedWrite);
  }
  void drawing(const char* call) {
    if (!watching_.load() || std::this_thread::get_id() != drawingThread()) return;
    count(call, &GLLockCounts::drawing, &GLLockCounts::unlockedDrawing, &GLLockCounts::firstUnlockedDrawing);
  }

 private:
  std::thread::id drawingThread() {
    std::lock_guard lock(mutex_);
    return drawingThread_;
  }
  void count(const char* call, int64_t GLLockCounts::*all, int64_t GLLockCounts::*unlocked,
             std::string GLLockCounts::*first) {
    const bool held = platform::GLDriverLock::heldByThisThread();
    std::lock_guard lock(mutex_);
    ++(counts_.*all);
    if (held) return;
    ++(counts_.*unlocked);
    if ((counts_.*first).empty()) counts_.*first = call;
  }

  std::mutex mutex_;
  std::atomic<bool> watching_{false};
  std::thread::id drawingThread_;
  GLLockCounts counts_;
};

template <typename Function>
Function nextGLEntryPoint(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace testsupport

#ifdef GL_LOCK_WATCH_DEFINE_ENTRY_POINTS
extern "C" {

void glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                  GLenum format, GLenum type, const void* pixels) {
  static const auto driver = testsupport::nextGLEntryPoint<void (*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint,
                                                                    GLenum, GLenum, const void*)>("glTexImage2D");
  testsupport::GLLockWatch::shared().write("glTexImage2D");
  driver(target, level, internalFormat, width, height, border, format, type, pixels);
}

void glTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                     GLenum type, const void* pixels) {
  static const auto driver = testsupport::nextGLEntryPoint<void (*)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei,
                                                                    GLenum, GLenum, const void*)>("glTexSubImage2D");
  testsupport::GLLockWatch::shared().write("glTexSubImage2D");
  driver(target, level, x, y, width, height, format, type, pixels);
}

void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
  static const auto driver = testsupport::nextGLEntryPoint<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
  testsupport::GLLockWatch::shared().drawing("glDrawArrays");
  driver(mode, first, count);
}

void glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  static const auto driver =
      testsupport::nextGLEntryPoint<void (*)(GLenum, GLsizei, GLenum, const void*)>("glDrawElements");
  testsupport::GLLockWatch::shared().drawing("glDrawElements");
  driver(mode, count, type, indices);
}

void glClear(GLbitfield mask) {
  static const auto driver = testsupport::nextGLEntryPoint<void (*)(GLbitfield)>("glClear");
  testsupport::GLLockWatch::shared().drawing("glClear");
  driver(mask);
}

}  // extern "C"
#endif
