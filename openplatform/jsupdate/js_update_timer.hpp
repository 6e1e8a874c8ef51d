#pragma once
// The updater's repeating timer: on its own thread (the serial queue "JS_UPDATE_TIMER_QUEUE"), the
// first tick `delay` minutes after start(), then one every `interval` minutes. The handler runs on
// that thread, so ticks never overlap. stop() ends it; called from the handler it takes effect
// after the handler returns. Minutes are real time: the updater's period is half an hour, and
// tests call the update pass directly.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class JsUpdateTimer {
 public:
  JsUpdateTimer(uint64_t intervalMinutes, uint64_t delayMinutes);
  ~JsUpdateTimer();
  JsUpdateTimer(const JsUpdateTimer&) = delete;
  JsUpdateTimer& operator=(const JsUpdateTimer&) = delete;

  uint64_t interval() const { return interval_; }
  uint64_t delay() const { return delay_; }

  void start(std::function<void()> handler);
  void stop();

 private:
  uint64_t interval_;
  uint64_t delay_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};
