/*
 * Draws an on/off switch of fixed size and flips it when a touch ends inside its tracking area.
 */
#include "platform/ui/switch_control.hpp"

namespace platform {

Switch::Switch(const Rect& frame) : Control(Rect(frame.origin, kSize)) { setOpaque(false); }

// Sends no value-changed event, unlike a touch; the second argument is ignored.
void Switch::setOn(bool on, bool) {
  on_ = on;
  setNeedsDisplay();
}

void Switch::endTrackingWithTouch(const Touch& touch, const Event* event) {
  if (!isInsideTrackingArea(touch.locationInView(this))) return;
  on_ = !on_;
  setNeedsDisplay();
  sendActionsForControlEvents(ControlEventValueChanged, event);
}

void Switch::drawRect(BitmapContext& context, const Rect&) {
  Rect b = bounds();
  double radius = b.height() / 2;
  context.save();
  context.setFillColor(on_ ? onTintColor_ : Color::white(0.9));
  context.fillRoundedRect(b, radius);
  // In bounds 50 by 30 at the origin, the knob is 27 wide and starts at 21.5 when on, 1.5 when
  // off.
  Rect knob(on_ ? b.maxX() - b.height() + 1.5 : b.minX() + 1.5, b.minY() + 1.5, b.height() - 3, b.height() - 3);
  context.setShadow({0, 2}, 3, Color::black().withAlpha(0.25));
  context.setFillColor(Color::whiteColor());
  context.fillEllipse(knob);
  context.restore();
}

}  // namespace platform
