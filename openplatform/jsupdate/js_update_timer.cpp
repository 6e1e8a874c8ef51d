/*
 * Runs the handler on a thread that sleeps on a condition variable until the next tick is due or
 * stop() wakes it.
 */
#include "openplatform/jsupdate/js_update_timer.hpp"

#include <pthread.h>

#include <chrono>

JsUpdateTimer::JsUpdateTimer(uint64_t intervalMinutes, uint64_t delayMinutes)
    : interval_(intervalMinutes), delay_(delayMinutes) {}

JsUpdateTimer::~JsUpdateTimer() { stop(); }

void JsUpdateTimer::start(std::function<void()> handler) {
  // Assigning to a std::thread that is still joinable would terminate the process.
  stop();
  {
    std::lock_guard lock(mutex_);
    stopping_ = false;
  }
  thread_ = std::thread([this, handler = std::move(handler)] {
    pthread_setname_np(pthread_self(), "JS_UPDATE_TIMER");
    auto due = std::chrono::steady_clock::now() + std::chrono::minutes(delay_);
    std::unique_lock lock(mutex_);
    while (true) {
      if (wake_.wait_until(lock, due, [this] { return stopping_; })) return;
      // Unlocked so that stop() can set the flag during a long handler. The next wait counts from
      // the handler's end: a 2-minute pass with an interval of 30 starts ticks 32 minutes apart.
      lock.unlock();
      handler();
      lock.lock();
      // An interval of 0 would spin: a tick a minute at most.
      due = std::chrono::steady_clock::now() + std::chrono::minutes(interval_ == 0 ? 1 : interval_);
    }
  });
}

void JsUpdateTimer::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (!thread_.joinable()) return;
  // A thread that joins itself would deadlock.
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
  } else {
    thread_.join();
  }
}
