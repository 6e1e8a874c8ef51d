/*
 * Runs a body on a named thread, optionally followed by a run loop, and makes a stop request reach
 * the thread wherever it sleeps. requestStop fires the stop callback, which notifies waitFor and
 * stops the loop, while the flag itself ends their loops. The callback is built before the thread
 * starts, so the body can be stopped from its first moment.
 */
#include "platform/foundation/thread.hpp"

#include <pthread.h>

#include <cmath>
#include <exception>

#include "platform/foundation/clock.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/run_loop_internal.hpp"

namespace platform {

Thread::Thread(std::string name, Body body, Loop loop)
    : name_(std::move(name)),
      wakeOnStop_(stopSource_.get_token(),
                  [this] {
                    { std::lock_guard lock(waitMutex_); }
                    // The empty lock just before this keeps the wake-up from being lost: a waiter
                    // has either yet to test the flag or is already waiting.
                    waitChanged_.notify_all();
                    loop_.stop();
                  }),
      thread_([this, body = std::move(body), loop] { main(body, loop); }) {}

Thread::~Thread() {
  requestStop();
  join();
}

void Thread::requestStop() { stopSource_.request_stop(); }

void Thread::join() {
  // A thread cannot wait for its own end, so a call from the thread itself returns without
  // joining.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void Thread::main(const Body& body, Loop loop) {
  setCurrentName(name_);
  detail::adoptRunLoopForCurrentThread(loop_);
  try {
    if (body) body(*this);
    if (loop == Loop::RunAfterBody) {
      while (!stopRequested()) loop_.run();
    }
  } catch (const std::exception& e) {
    log(LogLevel::Error, "Thread", "thread \"" + name_ + "\" ended by an exception: " + e.what());
  } catch (...) {
    log(LogLevel::Error, "Thread", "thread \"" + name_ + "\" ended by a non-standard exception");
  }
}

bool Thread::waitFor(double seconds) {
  const auto clock = Clock::current();
  // NaN and infinity count as zero, so such a wait ends at once.
  const double deadline = clock->monotonicTime() + (std::isfinite(seconds) ? seconds : 0.0);
  auto subscription = clock->subscribeToChanges([this] {
    { std::lock_guard lock(waitMutex_); }
    waitChanged_.notify_all();
  });
  std::unique_lock lock(waitMutex_);
  while (!stopRequested()) {
    const double remaining = deadline - clock->monotonicTime();
    if (remaining <= 0) return true;
    // A manual clock does not follow real time, so a timed wait would mean nothing; the
    // subscription above wakes this one. Either way the remaining time is worked out again after
    // each wake-up.
    if (clock->isManual()) {
      waitChanged_.wait(lock);
    } else {
      waitChanged_.wait_for(lock, std::chrono::duration<double>(remaining));
    }
  }
  return false;
}

void Thread::setCurrentName(std::string_view name) {
  // Linux refuses a name longer than 15 bytes instead of shortening it.
  std::string shortName(name.substr(0, 15));
  pthread_setname_np(pthread_self(), shortName.c_str());
}

std::string Thread::currentName() {
  char buffer[16] = {};
  pthread_getname_np(pthread_self(), buffer, sizeof buffer);
  return buffer;
}

}  // namespace platform
