#pragma once
// A named worker thread with a stop flag, joined when destroyed (as std::jthread is). On request
// it runs a run loop of its own after its body, until stopped, so other threads can hand it work
// with runLoop().perform(...) and it can host timers and descriptor sources.
//
// An exception escaping the body (or the loop) is logged with the thread's name, never lost.
// Thread-safety: requestStop, stopRequested, waitFor's wake-up and runLoop from any thread.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "platform/foundation/run_loop.hpp"

namespace platform {

class Thread {
 public:
  using Body = std::function<void(Thread&)>;
  enum class Loop { None, RunAfterBody };

  Thread(std::string name, Body body, Loop loop = Loop::None);
  // Requests a stop and joins.
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  const std::string& name() const { return name_; }

  // Sets the stop flag, wakes waitFor and stops the thread's run loop.
  void requestStop();
  bool stopRequested() const { return stopSource_.stop_requested(); }
  std::stop_token stopToken() const { return stopSource_.get_token(); }

  // Sleeps for `seconds` of clock time (woken early by requestStop): true when the time went
  // by, false when a stop was requested. On a ManualClock it wakes when the clock is advanced.
  bool waitFor(double seconds);

  // The thread's own loop (the one it runs with Loop::RunAfterBody).
  RunLoop runLoop() const { return loop_; }

  void join();
  bool joinable() const { return thread_.joinable(); }

  // Names the calling thread for debuggers and logs (the system keeps 15 bytes).
  static void setCurrentName(std::string_view name);
  static std::string currentName();

 private:
  void main(const Body& body, Loop loop);

  std::string name_;
  std::stop_source stopSource_;
  RunLoop loop_;
  std::mutex waitMutex_;
  std::condition_variable waitChanged_;
  std::stop_callback<std::function<void()>> wakeOnStop_;
  std::thread thread_;  // last: starts once everything above exists
};

}  // namespace platform
