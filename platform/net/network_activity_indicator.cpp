/*
 * Combines a visibility flag and an activity count into one shown state. Callers change these
 * atomics on any thread and then schedule refresh on the main thread, which compares the state
 * with what was last announced and posts only a difference.
 */
#include "platform/net/network_activity_indicator.hpp"

#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/value.hpp"

namespace platform {

NetworkActivityIndicator& NetworkActivityIndicator::shared() {
  static NeverDestroyed<NetworkActivityIndicator> instance;
  return *instance;
}

bool NetworkActivityIndicator::isVisible() const { return requested_.load() || count_.load() > 0; }

void NetworkActivityIndicator::setVisible(bool visible) {
  requested_ = visible;
  performOnMainThread([this] { refresh(); }, RunLoop::isMainThread());
}

void NetworkActivityIndicator::beginActivity() {
  // Only the step from 0 to 1 can change what shows, so later begins schedule nothing.
  if (count_.fetch_add(1) == 0) performOnMainThread([this] { refresh(); }, false);
}

void NetworkActivityIndicator::endActivity() {
  int count = count_.load();
  do {
    if (count <= 0) return;
  } while (!count_.compare_exchange_weak(count, count - 1));
  if (count == 1) performOnMainThread([this] { refresh(); }, false);
}

// Announces what should show now rather than what a caller saw, so refreshes arriving out of
// order still leave the indicator right.
void NetworkActivityIndicator::refresh() {
  const bool show = isVisible();
  {
    std::lock_guard lock(mutex_);
    // A begin and end that both happen before the refresh runs cancel out here, with no
    // notification.
    if (show == shown_) return;
    shown_ = show;
  }
  // Posted after the lock is released, so an observer may cause another refresh without blocking
  // on mutex_.
  NotificationCenter::defaultCenter().post(kNetworkActivityIndicatorVisibilityChangedNotification, std::any(Value(show)),
                                           Value(), this);
}

void NetworkActivityIndicator::resetForTesting() {
  count_ = 0;
  requested_ = false;
  std::lock_guard lock(mutex_);
  shown_ = false;
}

}  // namespace platform
