#pragma once
// A display link: calls back once per screen refresh (60 per second) on the run loop it was
// added to, with the frame's timestamp. Frames fall on whole multiples of the refresh period of
// the clock's monotonic time, as a screen's refreshes would.
//
// On a real clock, frames the loop was too busy to deliver are dropped, as a screen drops them.
// On a ManualClock every frame period that time is advanced by gives one callback, each with its
// own timestamp, interleaved in time order with the loop's timers.
//
// Thread-safety: meant for the thread of the loop it is added to; the calls are safe anywhere.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/foundation/run_loop.hpp"

namespace platform {

class DisplayLink final : public detail::LoopItem {
  struct Passkey {};

 public:
  using Callback = std::function<void(DisplayLink&)>;
  static constexpr double kRefreshRate = 60.0;

  static std::shared_ptr<DisplayLink> create(Callback callback);
  DisplayLink(Passkey, Callback callback);

  // Starts delivering frames on `loop` (from the next refresh); a link is on one loop at a time.
  void addToRunLoop(RunLoop& loop);
  void removeFromRunLoop();
  // Stops the link for good.
  void invalidate();
  bool isValid() const { return valid_; }

  // The monotonic time of the frame being (or last) delivered; 0 before the first frame.
  double timestamp() const { return timestamp_; }
  // Seconds between screen refreshes.
  double duration() const { return 1.0 / kRefreshRate; }
  // Refreshes per callback: 2 calls back every other refresh. At least 1.
  int frameInterval() const { return frameInterval_; }
  void setFrameInterval(int refreshes);

  bool isPaused() const { return paused_; }
  void setPaused(bool paused);

 private:
  void fireItem(double fireTime) override;
  std::optional<double> nextFireTime(double fireTime, double now, bool manualClock) override;
  double firstFrameAfter(double now) const;

  // Let go of on invalidation (what the callback captures may own this object); a firing holds
  // its own reference for the length of the call.
  std::shared_ptr<const Callback> takeCallback() const;
  mutable std::mutex callbackMutex_;
  std::shared_ptr<const Callback> callback_;
  std::atomic<double> timestamp_{0};
  std::atomic<int> frameInterval_{1};
  std::atomic<bool> paused_{false};
};

}  // namespace platform
