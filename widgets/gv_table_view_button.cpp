/*
 * Switches the image adjustment on at touch-down and off when the touch ends inside, ends outside
 * or is cancelled. The handlers act on the sender they receive and capture nothing, so they hold
 * no reference to the button.
 */
#include "widgets/gv_table_view_button.hpp"

#include "platform/ui/window.hpp"

using namespace platform;

GVTableViewButton::GVTableViewButton(const Rect& frame) : Button(frame) {
  setAdjustsImageWhenHighlighted(false);
  addTarget(this, ControlEventTouchDown, [](Control& sender, const Event*) {
    if (auto* button = dynamic_cast<Button*>(&sender)) enableAdjustImageWhenHighlighted(*button);
  });
  addTarget(this, ControlEventTouchUpInside | ControlEventTouchUpOutside | ControlEventTouchCancel,
            [](Control& sender, const Event*) {
              if (auto* button = dynamic_cast<Button*>(&sender)) disableAdjustImageWhenHighlighted(*button);
            });
}

TableViewCell* GVTableViewButton::cell() const {
  // The climb has no depth limit, and the nearest cell wins when cells are nested.
  for (View* ancestor = superview(); ancestor; ancestor = ancestor->superview()) {
    if (dynamic_cast<Window*>(ancestor)) return nullptr;
    if (auto* found = dynamic_cast<TableViewCell*>(ancestor)) return found;
  }
  return nullptr;
}
