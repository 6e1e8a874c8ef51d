#include "platform/foundation/timer.hpp"

#include <cmath>

#include "platform/foundation/clock.hpp"
#include "platform/foundation/run_loop_internal.hpp"

namespace platform {
namespace {

// A repeating timer with no interval would starve its loop; a tenth of a millisecond is the floor.
constexpr double kMinimumRepeatInterval = 0.0001;

double sanitizedInterval(double seconds, bool repeats) {
  if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
  return repeats ? std::max(seconds, kMinimumRepeatInterval) : seconds;
}

}  // namespace

Timer::Timer(Passkey, double intervalSeconds, bool repeats, Callback callback, double fireTime)
    : interval_(intervalSeconds), repeats_(repeats), callback_(callback ? std::make_shared<const Callback>(std::move(callback)) : nullptr),
      pendingFireTime_(fireTime) {}

std::shared_ptr<const Timer::Callback> Timer::takeCallback() const {
  std::lock_guard lock(callbackMutex_);
  return callback_;
}

std::shared_ptr<Timer> Timer::create(double intervalSeconds, bool repeats, Callback callback) {
  const double interval = sanitizedInterval(intervalSeconds, repeats);
  const double fireTime = Clock::current()->monotonicTime() + interval;
  return std::make_shared<Timer>(Passkey{}, interval, repeats, std::move(callback), fireTime);
}

std::shared_ptr<Timer> Timer::scheduledTimer(double intervalSeconds, bool repeats, Callback callback) {
  auto timer = create(intervalSeconds, repeats, std::move(callback));
  RunLoop::current().addTimer(timer);
  return timer;
}

void Timer::invalidate() {
  invalidateItem();
  std::lock_guard lock(callbackMutex_);
  callback_.reset();
}

void Timer::fire() {
  if (!valid_) return;
  auto callback = takeCallback();
  if (!repeats_) invalidate();
  if (callback) (*callback)(*this);
}

Date Timer::fireDate() const {
  const auto clock = Clock::current();
  const double monotonic = scheduledTime().value_or(pendingFireTime_.load());
  return Date(clock->wallTime() + (monotonic - clock->monotonicTime()));
}

void Timer::setFireDate(Date date) {
  const double wall = date.timeIntervalSince1970();
  if (!std::isfinite(wall)) return;
  const auto clock = Clock::current();
  const double monotonic = clock->monotonicTime() + (wall - clock->wallTime());
  pendingFireTime_ = monotonic;
  if (isAttached()) scheduleOnOwner(monotonic);
}

void Timer::fireItem(double fireTime) {
  if (!repeats_) valid_ = false;
  pendingFireTime_ = fireTime;  // fireDate() inside the callback is the slot being fired
  // Hold ourselves and the callback: the callback may drop the last outside reference, or
  // invalidate the timer.
  auto self = shared_from_this();
  auto callback = takeCallback();
  if (!repeats_) {
    std::lock_guard lock(callbackMutex_);
    callback_.reset();  // a one-shot timer is spent
  }
  if (callback) (*callback)(*this);
}

std::optional<double> Timer::nextFireTime(double fireTime, double now, bool) {
  if (!repeats_) return std::nullopt;
  double next = fireTime + interval_;
  if (next <= now + detail::kDueSlackSeconds) {
    // Skip the periods that went by while the loop was busy, keeping the phase.
    const double missed = std::floor((now - fireTime) / interval_);
    next = fireTime + (missed + 1) * interval_;
    if (next <= now + detail::kDueSlackSeconds) next += interval_;
  }
  return next;
}

}  // namespace platform
