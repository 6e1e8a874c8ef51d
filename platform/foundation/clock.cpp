#include "platform/foundation/clock.hpp"

#include <cmath>
#include <ctime>

#include "platform/foundation/never_destroyed.hpp"

namespace platform {
namespace {

struct CurrentClock {
  std::mutex mutex;
  std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
};

CurrentClock& currentClock() {
  static NeverDestroyed<CurrentClock> instance;
  return *instance;
}

double readClock(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace

std::shared_ptr<Clock> Clock::current() {
  auto& state = currentClock();
  std::lock_guard lock(state.mutex);
  return state.clock;
}

void Clock::setCurrent(std::shared_ptr<Clock> clock) {
  auto& state = currentClock();
  std::lock_guard lock(state.mutex);
  state.clock = clock ? std::move(clock) : std::make_shared<SystemClock>();
}

double SystemClock::wallTime() const { return readClock(CLOCK_REALTIME); }
double SystemClock::monotonicTime() const { return readClock(CLOCK_MONOTONIC); }

// A wake runs under the listener's lock, and the subscription clears `wake` under it, so once the
// subscription is gone no wake is running or will run. Recursive: a wake may drop its own.
struct ManualClock::Listener {
  std::recursive_mutex mutex;
  std::function<void()> wake;

  void call() {
    std::lock_guard lock(mutex);
    // A copy: the wake may drop its subscription, which clears `wake` while it runs.
    if (auto running = wake) running();
  }
};

namespace {

template <typename Listener>
struct ListenerSubscription {
  explicit ListenerSubscription(std::shared_ptr<Listener> l) : listener(std::move(l)) {}
  ListenerSubscription(const ListenerSubscription&) = delete;
  ListenerSubscription& operator=(const ListenerSubscription&) = delete;

  std::shared_ptr<Listener> listener;
  ~ListenerSubscription() {
    std::lock_guard lock(listener->mutex);
    listener->wake = nullptr;
  }
};

}  // namespace

ManualClock::ManualClock(double wallTime, double monotonicTime)
    : wallTime_(wallTime), monotonicTime_(monotonicTime) {}

double ManualClock::wallTime() const {
  std::lock_guard lock(mutex_);
  return wallTime_;
}

double ManualClock::monotonicTime() const {
  std::lock_guard lock(mutex_);
  return monotonicTime_;
}

Clock::Subscription ManualClock::subscribeToChanges(std::function<void()> wake) {
  auto listener = std::make_shared<Listener>();
  listener->wake = std::move(wake);
  std::lock_guard lock(mutex_);
  std::erase_if(listeners_, [](const auto& weak) { return weak.expired(); });
  listeners_.push_back(listener);
  return std::make_shared<ListenerSubscription<Listener>>(listener);
}

void ManualClock::advance(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) return;
  {
    std::lock_guard lock(mutex_);
    wallTime_ += seconds;
    monotonicTime_ += seconds;
  }
  notifyListeners();
}

void ManualClock::setWallTime(double wallTime) {
  if (!std::isfinite(wallTime)) return;
  {
    std::lock_guard lock(mutex_);
    wallTime_ = wallTime;
  }
  notifyListeners();
}

void ManualClock::notifyListeners() {
  // Wake outside the lock: a woken loop reads the time straight away.
  std::vector<std::shared_ptr<Listener>> live;
  {
    std::lock_guard lock(mutex_);
    for (const auto& weak : listeners_) {
      if (auto listener = weak.lock()) live.push_back(std::move(listener));
    }
  }
  for (const auto& listener : live) listener->call();
}

}  // namespace platform
