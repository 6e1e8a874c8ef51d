#pragma once
// Timers on a run loop: one-shot or repeating, fired in fire-time order with the loop's other
// scheduled work. A repeating timer keeps its phase: it is re-armed from its scheduled time, not
// from when its callback ran, and periods missed while the loop was busy are skipped (a late
// timer fires once, then on its next slot in the future). A one-shot timer is invalid once fired.
//
// The loop keeps a scheduled timer alive until it is invalidated or has fired for the last time.
// Thread-safety: any thread; invalidating from the loop's own thread guarantees no later firing.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/foundation/date.hpp"
#include "platform/foundation/run_loop.hpp"

namespace platform {

class Timer final : public detail::LoopItem {
  struct Passkey {};

 public:
  using Callback = std::function<void(Timer&)>;

  // A timer due `intervalSeconds` from now, not yet on a loop: add it with RunLoop::addTimer.
  static std::shared_ptr<Timer> create(double intervalSeconds, bool repeats, Callback callback);
  // A timer already added to the calling thread's run loop.
  static std::shared_ptr<Timer> scheduledTimer(double intervalSeconds, bool repeats, Callback callback);

  Timer(Passkey, double intervalSeconds, bool repeats, Callback callback, double fireTime);

  // Stops the timer for good; it never fires again.
  void invalidate();
  bool isValid() const { return valid_; }
  // Runs the callback now without changing the schedule; a one-shot timer is then invalid.
  void fire();

  double timeInterval() const { return interval_; }
  bool repeats() const { return repeats_; }
  // The next firing as a wall date, and moving it (inside the callback: the firing under way).
  Date fireDate() const;
  void setFireDate(Date date);

 private:
  friend class RunLoop;
  void fireItem(double fireTime) override;
  std::optional<double> nextFireTime(double fireTime, double now, bool manualClock) override;
  double pendingFireTime() const { return pendingFireTime_; }

  const double interval_;
  const bool repeats_;
  // Let go of on invalidation (what the callback captures may own this object); a firing holds
  // its own reference for the length of the call.
  std::shared_ptr<const Callback> takeCallback() const;
  mutable std::mutex callbackMutex_;
  std::shared_ptr<const Callback> callback_;
  std::atomic<double> pendingFireTime_;  // monotonic; used until the timer is on a loop
};

}  // namespace platform
