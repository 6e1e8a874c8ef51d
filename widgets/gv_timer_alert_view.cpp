/*
 * Runs a repeating one-second timer from show, and each tick retitles the alert's button or ends
 * the count. Since show takes a shared pointer to the alert, an alert with a duration of 1 or more
 * must already be owned by one.
 */
#include "widgets/gv_timer_alert_view.hpp"

#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/string_format.hpp"

using namespace platform;

void GVTimerAlertView::layoutSubviews() {
  AlertView::layoutSubviews();
  for (const auto& subview : subviews()) {
    if (auto button = std::dynamic_pointer_cast<Button>(subview)) {
      customButton_ = button;
      break;
    }
  }
}

void GVTimerAlertView::show() {
  assertMainThread("GVTimerAlertView::show");
  AlertView::show();
  if (duration_ < 1) return;
  // The timer holds the alert until the count ends.
  auto self = std::static_pointer_cast<GVTimerAlertView>(shared_from_this());
  timer_ = Timer::scheduledTimer(1.0, true, [self](Timer& timer) { self->handleTimerEvent(timer); });
}

void GVTimerAlertView::handleTimerEvent(Timer& timer) {
  if (!isVisible()) {
    // Dismissed by a button already: the count has nobody left to tell.
    timer.invalidate();
    timer_.reset();
    return;
  }
  ++elapsed_;
  // With a duration of 5 the first tick shows 4, the fourth shows 1 and the fifth dismisses the
  // alert.
  const int remaining = duration_ - elapsed_;
  if (remaining < 1) {
    timer.invalidate();
    timer_.reset();
    dismissWithClickedButtonIndex(cancelButtonIndex(), true);
    return;
  }
  // The button is known only after a layout pass has found it among the subviews, so one is forced
  // here if needed.
  if (!customButton_) layoutIfNeeded();
  if (customButton_) {
    const std::string title = stringWithFormat(kGVTimerAlertButtonFormat, {remaining});
    customButton_->setTitle(title, ControlStateNormal);
    customButton_->setTitle(title, ControlStateHighlighted);
  }
}
