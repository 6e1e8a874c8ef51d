#include "platform/gl/gl_driver_lock.hpp"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/foundation/never_destroyed.hpp"
#include "platform/gl/gl_frame_fence.hpp"

namespace platform {
namespace {

// Taken in turn: a thread that draws frames back to back lets go between two frames, and a
// plain mutex would let it take the lock again before a waiting upload ever got it.
class TurnLock {
 public:
  void lock() {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock guard(mutex_);
    if (owner_ == self) {
      ++depth_;
      return;
    }
    const uint64_t ticket = nextTicket_++;
    turn_.wait(guard, [&] { return serving_ == ticket; });
    owner_ = self;
    depth_ = 1;
  }
  void unlock() {
    std::lock_guard guard(mutex_);
    if (--depth_ > 0) return;
    owner_ = {};
    ++serving_;
    turn_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable turn_;
  std::thread::id owner_;
  int depth_ = 0;
  uint64_t nextTicket_ = 0;
  uint64_t serving_ = 0;
};

TurnLock& driverLock() {
  // Threads that draw or upload may still run while static destructors do.
  static NeverDestroyed<TurnLock> lock;
  return *lock;
}

thread_local int heldDepth = 0;
// Whether this hold has waited for the other threads' presented frames yet.
thread_local bool framesAwaited = false;

}  // namespace

GLDriverLock::GLDriverLock() {
  driverLock().lock();
  if (heldDepth++ == 0) framesAwaited = false;
  // A frame another thread presented may still be rasterised from the textures this thread is
  // about to change.
  if (!framesAwaited) {
    detail::awaitFramesOfOtherThreads();
    framesAwaited = true;
  }
}

GLDriverLock::GLDriverLock(NewTexturesOnly) {
  driverLock().lock();
  if (heldDepth++ == 0) framesAwaited = false;
}

GLDriverLock::~GLDriverLock() {
  --heldDepth;
  driverLock().unlock();
}

bool GLDriverLock::heldByThisThread() { return heldDepth > 0; }

}  // namespace platform
