#pragma once
// Controls: views that track a touch and send actions for control events (touch down, drags
// inside and outside, up inside and outside, cancel, value changed) to the targets registered
// for them, in the order they were added. A control is highlighted while a touch is down and
// inside; "inside" reaches 70 points beyond its bounds once the touch is tracked, as a finger is
// imprecise. Main thread only.
#include <functional>
#include <vector>

#include "platform/ui/view.hpp"

namespace platform {

enum ControlEvents : unsigned {
  ControlEventTouchDown = 1u << 0,
  ControlEventTouchDownRepeat = 1u << 1,
  ControlEventTouchDragInside = 1u << 2,
  ControlEventTouchDragOutside = 1u << 3,
  ControlEventTouchDragEnter = 1u << 4,
  ControlEventTouchDragExit = 1u << 5,
  ControlEventTouchUpInside = 1u << 6,
  ControlEventTouchUpOutside = 1u << 7,
  ControlEventTouchCancel = 1u << 8,
  ControlEventValueChanged = 1u << 12,
  ControlEventAllTouchEvents = 0x0FFFu,
  ControlEventAllEvents = 0xFFFFFFFFu,
};

enum ControlState : unsigned {
  ControlStateNormal = 0,
  ControlStateHighlighted = 1u << 0,
  ControlStateDisabled = 1u << 1,
  ControlStateSelected = 1u << 2,
};

enum class ControlContentHorizontalAlignment { Center, Left, Right, Fill };
enum class ControlContentVerticalAlignment { Center, Top, Bottom, Fill };

class Control : public View {
 public:
  static constexpr double kTrackingSlop = 70;

  using Action = std::function<void(Control& sender, const Event* event)>;

  using View::View;

  // `target` identifies the registration for removal (null: anonymous).
  void addTarget(const void* target, unsigned events, Action action);
  // Removes the target's actions for those events; a null target removes every action for them.
  void removeTarget(const void* target, unsigned events = ControlEventAllEvents);
  size_t actionCount(unsigned events) const;
  // Whether `target` registered an action (for any event).
  bool hasTarget(const void* target) const;
  void sendActionsForControlEvents(unsigned events, const Event* event = nullptr);

  bool isEnabled() const { return enabled_; }
  virtual void setEnabled(bool enabled);
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted);
  unsigned state() const;
  bool isTracking() const { return tracking_; }
  bool isTouchInside() const { return touchInside_; }

  ControlContentHorizontalAlignment contentHorizontalAlignment() const { return horizontalAlignment_; }
  void setContentHorizontalAlignment(ControlContentHorizontalAlignment a) { horizontalAlignment_ = a; setNeedsLayout(); }
  ControlContentVerticalAlignment contentVerticalAlignment() const { return verticalAlignment_; }
  void setContentVerticalAlignment(ControlContentVerticalAlignment a) { verticalAlignment_ = a; setNeedsLayout(); }

  // Tracking hooks for subclasses (a switch toggles at the end, a slider follows the drag).
  virtual bool beginTrackingWithTouch(const Touch& touch, const Event* event) { return true; }
  virtual bool continueTrackingWithTouch(const Touch& touch, const Event* event) { return true; }
  virtual void endTrackingWithTouch(const Touch& touch, const Event* event) {}
  virtual void cancelTrackingWithEvent(const Event* event) {}

  View* hitTest(Point point, const Event* event) override;
  void touchesBegan(const TouchSet& touches, const Event* event) override;
  void touchesMoved(const TouchSet& touches, const Event* event) override;
  void touchesEnded(const TouchSet& touches, const Event* event) override;
  void touchesCancelled(const TouchSet& touches, const Event* event) override;

 protected:
  // Appearance follows state (images, colours): called after enabled, selected or highlighted change.
  virtual void stateChanged() { setNeedsLayout(); setNeedsDisplay(); }
  bool isInsideTrackingArea(Point point) const;

 private:
  struct Registration {
    const void* target;
    unsigned events;
    Action action;
  };
  std::vector<Registration> actions_;
  const Touch* trackedTouch_ = nullptr;
  bool enabled_ = true;
  bool selected_ = false;
  bool highlighted_ = false;
  bool tracking_ = false;
  bool touchInside_ = false;
  ControlContentHorizontalAlignment horizontalAlignment_ = ControlContentHorizontalAlignment::Center;
  ControlContentVerticalAlignment verticalAlignment_ = ControlContentVerticalAlignment::Center;
};

}  // namespace platform
