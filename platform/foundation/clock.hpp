#pragma once
// Time as the rest of the tree reads it. Every timer, delayed perform, display link and animation
// asks Clock::current() instead of the system clock, so tests can swap in a ManualClock and move
// time by hand.
//
// Thread-safety: any thread. Swapping the current clock is meant for test set-up, before anything
// is scheduled; work scheduled on one clock keeps its deadlines in that clock's monotonic time.
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/foundation/date.hpp"

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;

  // Wall time: seconds since 1970-01-01 UTC, the same scale as platform::Date.
  virtual double wallTime() const = 0;
  Date date() const { return Date(wallTime()); }
  // Monotonic seconds from an arbitrary origin; never goes back. Deadlines are kept in this scale.
  virtual double monotonicTime() const = 0;

  // A hand-driven clock never moves on its own: a waiting run loop sleeps until it is advanced
  // instead of sleeping for the interval.
  virtual bool isManual() const { return false; }

  // Calls `wake` (on the advancing thread) whenever the clock moves by hand, until the returned
  // subscription is destroyed; destroying it waits for a wake in progress on another thread, so
  // `wake` may use the subscriber's locals. Real clocks return nullptr: waiting on them is done by
  // timeouts.
  using Subscription = std::shared_ptr<void>;
  virtual Subscription subscribeToChanges(std::function<void()> wake) { return nullptr; }

  // The process-wide clock, a SystemClock until a test swaps it.
  static std::shared_ptr<Clock> current();
  // nullptr restores the SystemClock.
  static void setCurrent(std::shared_ptr<Clock> clock);
};

// The machine's clocks: CLOCK_REALTIME and CLOCK_MONOTONIC.
class SystemClock final : public Clock {
 public:
  double wallTime() const override;
  double monotonicTime() const override;
};

// A clock that moves only when told to. Advancing wakes every run loop waiting on it.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(double wallTime = 1'400'000'000.0, double monotonicTime = 1000.0);

  double wallTime() const override;
  double monotonicTime() const override;
  bool isManual() const override { return true; }
  Subscription subscribeToChanges(std::function<void()> wake) override;

  // Moves wall and monotonic time forward together. Negative or non-finite amounts are ignored:
  // monotonic time never goes back.
  void advance(double seconds);
  // Sets the wall time alone, as when the user changes the device's time; monotonic time stays.
  void setWallTime(double wallTime);

 private:
  struct Listener;
  void notifyListeners();

  mutable std::mutex mutex_;
  double wallTime_;
  double monotonicTime_;
  std::vector<std::weak_ptr<Listener>> listeners_;
};

}  // namespace platform
