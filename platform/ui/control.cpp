/*
 * Turns touches on a view into highlight changes and control events, and runs the actions
 * registered for them. touchesBegan remembers the address of one touch, and the move, end and
 * cancel handlers skip touches with another address. They update the tracking fields and the
 * highlight first and send their events last. The setters call stateChanged only when a value
 * really changes, so repeated calls cost no layout or drawing.
 */
#include "platform/ui/control.hpp"

#include <algorithm>

namespace platform {

void Control::addTarget(const void* target, unsigned events, Action action) {
  // An empty action is dropped here because calling an empty std::function throws when events are
  // sent.
  if (action && events) actions_.push_back({target, events, std::move(action)});
}

void Control::removeTarget(const void* target, unsigned events) {
  for (auto it = actions_.begin(); it != actions_.end();) {
    if (target == nullptr || it->target == target) {
      // Only the given bits go, and the entry is erased once none are left: one registered for
      // 0x41 and removed for 0x01 stays with 0x40.
      it->events &= ~events;
      if (it->events == 0) {
        it = actions_.erase(it);
        continue;
      }
    }
    ++it;
  }
}

bool Control::hasTarget(const void* target) const {
  for (const auto& a : actions_) {
    if (a.target == target) return true;
  }
  return false;
}

size_t Control::actionCount(unsigned events) const {
  return static_cast<size_t>(std::count_if(actions_.begin(), actions_.end(),
                                           [events](const Registration& r) { return (r.events & events) != 0; }));
}

void Control::sendActionsForControlEvents(unsigned events, const Event* event) {
  // An action may remove registrations or release the control's last owner.
  std::shared_ptr<View> keepAlive = weak_from_this().lock();
  // Looping over a copy keeps the iteration valid when an action adds or removes registrations.
  // One removed meanwhile still runs in this round; one added waits for the next send.
  auto registrations = actions_;
  for (auto& r : registrations) {
    if (r.events & events) r.action(*this, event);
  }
}

void Control::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // Set directly, not through setHighlighted, so a single stateChanged covers both changes.
  if (!enabled) highlighted_ = false;
  stateChanged();
}

void Control::setSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  stateChanged();
}

void Control::setHighlighted(bool highlighted) {
  if (highlighted_ == highlighted) return;
  highlighted_ = highlighted;
  stateChanged();
}

unsigned Control::state() const {
  unsigned s = ControlStateNormal;
  if (highlighted_) s |= ControlStateHighlighted;
  if (!enabled_) s |= ControlStateDisabled;
  if (selected_) s |= ControlStateSelected;
  return s;
}

View* Control::hitTest(Point point, const Event* event) {
  if (!enabled_) return nullptr;
  return View::hitTest(point, event);
}

bool Control::isInsideTrackingArea(Point point) const {
  // Negative insets grow the rectangle: a 100x40 control at origin 0 accepts x from -70 to 170 and
  // y from -70 to 110.
  return bounds().insetBy(-kTrackingSlop, -kTrackingSlop).contains(point);
}

void Control::touchesBegan(const TouchSet& touches, const Event* event) {
  if (touches.empty() || tracking_ || !enabled_) return;
  const Touch& touch = *touches.front();
  trackedTouch_ = &touch;
  tracking_ = beginTrackingWithTouch(touch, event);
  touchInside_ = true;
  setHighlighted(true);
  unsigned events = ControlEventTouchDown;
  if (touch.tapCount() > 1) events |= ControlEventTouchDownRepeat;
  sendActionsForControlEvents(events, event);
}

void Control::touchesMoved(const TouchSet& touches, const Event* event) {
  for (auto& t : touches) {
    if (t.get() != trackedTouch_) continue;
    bool inside = isInsideTrackingArea(t->locationInView(this));
    bool wasInside = touchInside_;
    touchInside_ = inside;
    setHighlighted(inside);
    // Once this hook returns false, the tracking hooks stop for this touch, while the highlight
    // and the drag events go on.
    if (tracking_) tracking_ = continueTrackingWithTouch(*t, event);
    unsigned events = inside ? ControlEventTouchDragInside : ControlEventTouchDragOutside;
    // Leaving the area sends DragOutside and DragExit in one mask, so an action registered for
    // both runs once.
    if (inside != wasInside) events |= inside ? ControlEventTouchDragEnter : ControlEventTouchDragExit;
    sendActionsForControlEvents(events, event);
  }
}

void Control::touchesEnded(const TouchSet& touches, const Event* event) {
  for (auto& t : touches) {
    if (t.get() != trackedTouch_) continue;
    // The stored address serves only for comparison and is dropped before the hook and the actions
    // run.
    trackedTouch_ = nullptr;
    bool inside = isInsideTrackingArea(t->locationInView(this));
    touchInside_ = inside;
    if (tracking_) endTrackingWithTouch(*t, event);
    tracking_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(inside ? ControlEventTouchUpInside : ControlEventTouchUpOutside, event);
  }
}

void Control::touchesCancelled(const TouchSet& touches, const Event* event) {
  for (auto& t : touches) {
    if (t.get() != trackedTouch_) continue;
    trackedTouch_ = nullptr;
    if (tracking_) cancelTrackingWithEvent(event);
    tracking_ = false;
    touchInside_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(ControlEventTouchCancel, event);
  }
}

}  // namespace platform
