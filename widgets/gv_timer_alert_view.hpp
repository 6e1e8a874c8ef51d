#pragma once
// A system alert whose button counts the seconds down ("确定(4)", "确定(3)", …) and which
// dismisses itself with its cancel index when the count reaches zero. A duration below 1 makes a
// plain alert. While counting, the timer keeps the alert alive. An alert dismissed earlier by a
// button stops counting at the next tick instead of being dismissed a second time.
// Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/timer.hpp"
#include "platform/ui/alert_view.hpp"

inline constexpr std::string_view kGVTimerAlertButtonFormat = "确定(%d)";

class GVTimerAlertView : public platform::AlertView {
 public:
  using platform::AlertView::AlertView;

  int duration() const { return duration_; }
  void setDuration(int duration) { duration_ = duration; }
  std::shared_ptr<platform::Timer> timer() const { return timer_.lock(); }
  platform::Button* customButton() const { return customButton_.get(); }

  void show();
  void handleTimerEvent(platform::Timer& timer);
  void layoutSubviews() override;

 private:
  int duration_ = 0;
  int elapsed_ = 0;
  std::weak_ptr<platform::Timer> timer_;
  std::shared_ptr<platform::Button> customButton_;
};
