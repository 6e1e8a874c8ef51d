#pragma once
// The network-activity indicator of the status bar, as a hook the shell draws: a visibility that
// the application sets (as the phone's application object offers it), and a count of loads in
// flight for code that counts itself. The indicator shows while it was set visible or the count
// is above zero; every change of what should show is posted as
// NetworkActivityIndicatorVisibilityChangedNotification (object: the new visibility as a bool
// Value) on the main thread.
//
// Thread-safety: setVisible, beginActivity and endActivity from any thread (the notification is
// always posted on the main thread); reads from any thread.
#include <atomic>
#include <mutex>
#include <string_view>

namespace platform {

inline constexpr std::string_view kNetworkActivityIndicatorVisibilityChangedNotification =
    "NetworkActivityIndicatorVisibilityChangedNotification";

class NetworkActivityIndicator {
 public:
  static NetworkActivityIndicator& shared();

  void setVisible(bool visible);
  // True when shown: set visible, or some activity is counted.
  bool isVisible() const;

  void beginActivity();
  // A count at zero stays at zero.
  void endActivity();
  int activityCount() const { return count_.load(); }

  // Test hook: back to hidden with no activity, without notifying.
  void resetForTesting();

 private:
  void refresh();  // main thread

  std::atomic<int> count_{0};
  std::atomic<bool> requested_{false};
  std::mutex mutex_;
  bool shown_ = false;  // what was last announced; main thread
};

}  // namespace platform
