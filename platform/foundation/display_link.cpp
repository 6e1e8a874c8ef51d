/*
 * Works out which refresh a link fires on next and runs its callback then. Adding or unpausing a
 * link schedules its first frame, and nextFireTime supplies the later ones, counting in whole
 * refresh indices rather than seconds. The pause flag is checked on both paths, and the mutex
 * guards only the callback pointer.
 */
#include "platform/foundation/display_link.hpp"

#include <cmath>

#include "platform/foundation/clock.hpp"
#include "platform/foundation/run_loop_internal.hpp"

namespace platform {
namespace {

constexpr double kRefreshPeriod = 1.0 / DisplayLink::kRefreshRate;

// Multiplying from the index keeps rounding errors from piling up frame after frame.
double refreshTime(double index) { return index * kRefreshPeriod; }

}  // namespace

DisplayLink::DisplayLink(Passkey, Callback callback)
    : callback_(callback ? std::make_shared<const Callback>(std::move(callback)) : nullptr) {}

std::shared_ptr<const DisplayLink::Callback> DisplayLink::takeCallback() const {
  // Only the copy is made under the lock, so the callback runs unlocked and may itself call
  // invalidate.
  std::lock_guard lock(callbackMutex_);
  return callback_;
}

std::shared_ptr<DisplayLink> DisplayLink::create(Callback callback) {
  return std::make_shared<DisplayLink>(Passkey{}, std::move(callback));
}

double DisplayLink::firstFrameAfter(double now) const {
  return refreshTime(std::floor(now / kRefreshPeriod + detail::kDueSlackSeconds) + 1);
}

void DisplayLink::addToRunLoop(RunLoop& loop) {
  if (!valid_) return;
  attach(loop.impl_);
  // A paused link is attached without a frame; setPaused(false) schedules it later.
  if (!paused_) scheduleOnOwner(firstFrameAfter(Clock::current()->monotonicTime()));
}

void DisplayLink::removeFromRunLoop() { detach(); }

void DisplayLink::invalidate() {
  invalidateItem();
  std::lock_guard lock(callbackMutex_);
  callback_.reset();
}

// At least 1, because nextFireTime divides by this step.
void DisplayLink::setFrameInterval(int refreshes) { frameInterval_ = std::max(refreshes, 1); }

void DisplayLink::setPaused(bool paused) {
  // Setting the same state again must not reschedule.
  if (paused_.exchange(paused) == paused) return;
  if (paused) {
    unschedule();
  } else if (isAttached()) {
    scheduleOnOwner(firstFrameAfter(Clock::current()->monotonicTime()));
  }
}

void DisplayLink::fireItem(double fireTime) {
  if (paused_) return;
  timestamp_ = fireTime;
  auto self = shared_from_this();  // the callback may drop the last outside reference
  auto callback = takeCallback();
  if (callback) (*callback)(*this);
}

std::optional<double> DisplayLink::nextFireTime(double fireTime, double now, bool manualClock) {
  if (paused_) return std::nullopt;
  const double index = std::round(fireTime / kRefreshPeriod);
  const int step = frameInterval_;
  double next = index + step;
  if (!manualClock && refreshTime(next) <= now + detail::kDueSlackSeconds) {
    // Late on a real clock: drop the missed frames and keep to the refresh grid.
    const double nowIndex = std::floor(now / kRefreshPeriod + detail::kDueSlackSeconds);
    // Skips whole steps: index 10, step 2 and nowIndex 15 give 10 + 2 * (2 + 1) = 16.
    next = index + step * (std::floor((nowIndex - index) / step) + 1);
  }
  return refreshTime(next);
}

}  // namespace platform
