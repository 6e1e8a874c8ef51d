#include "core/net_state.hpp"

#include <atomic>
#include <mutex>

#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/run_loop.hpp"

namespace {

std::atomic<int> activityCount{0};
std::atomic<bool> cellular{false};
std::atomic<bool> cellularPermitted{false};
std::atomic<bool> streetViewCellularPermitted{false};
std::atomic<bool> notReachable{false};

struct Indicator {
  std::mutex mutex;
  std::function<void(bool)> handler;
  std::atomic<bool> visible{false};  // written on the main thread
};

Indicator& indicator() {
  static platform::NeverDestroyed<Indicator> instance;
  return *instance;
}

// Runs on the main thread. It shows what the count says now rather than what the caller saw, so
// refreshes that arrive out of order still leave the indicator right.
void refreshIndicator() {
  Indicator& state = indicator();
  const bool shouldShow = activityCount.load() > 0;
  if (shouldShow == state.visible) return;
  state.visible = shouldShow;
  std::function<void(bool)> handler;
  {
    std::lock_guard lock(state.mutex);
    handler = state.handler;
  }
  if (handler) handler(shouldShow);
}

}  // namespace

void NetStateBeginActivity() {
  if (activityCount.fetch_add(1) == 0) platform::performOnMainThread(refreshIndicator, false);
}

void NetStateEndActivity() {
  int count = activityCount.load();
  do {
    if (count <= 0) return;  // an unpaired end leaves the count at 0 and the indicator alone
  } while (!activityCount.compare_exchange_weak(count, count - 1));
  if (count == 1) platform::performOnMainThread(refreshIndicator, false);
}

void NetStateSetCellular(bool value) { cellular = value; }
bool NetStateIsCellular() { return cellular; }
void NetStateSetCellularPermitted(bool value) { cellularPermitted = value; }
void NetStateSetStreetViewCellularPermitted(bool value) { streetViewCellularPermitted = value; }
bool NetStateIsStreetViewCellularPermitted() { return streetViewCellularPermitted; }
void NetStateSetNotReachable(bool value) { notReachable = value; }
bool NetStateIsNotReachable() { return notReachable; }

int NetStateActivityCount() { return activityCount.load(); }

bool NetStateIsActivityIndicatorVisible() { return indicator().visible; }

void NetStateSetActivityIndicatorHandler(std::function<void(bool visible)> handler) {
  std::lock_guard lock(indicator().mutex);
  indicator().handler = std::move(handler);
}
