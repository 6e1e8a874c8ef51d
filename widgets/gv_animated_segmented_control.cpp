/*
 * Turns a touch on an image button into a selection, moves the marker view to that button and
 * tells the control's targets. Touches and callers share setSelectedSegmentIndex, so a change made
 * in code sends the value-changed event too. Layout gives the buttons their frames and then puts
 * the marker back on the selected one.
 */
#include "widgets/gv_animated_segmented_control.hpp"

#include "platform/foundation/main_thread.hpp"
#include "platform/ui/animation_curve.hpp"
#include "widgets/gv_segmented_control.hpp"

using namespace platform;

GVAnimatedSegmentedControl::GVAnimatedSegmentedControl(const std::vector<ImageRef>& items,
                                                       const std::vector<ImageRef>& selectedItems)
    : Control(Rect()) {
  for (size_t i = 0; i < items.size(); ++i) {
    auto button = buttonWithItem(items[i], i < selectedItems.size() ? selectedItems[i] : nullptr);
    addSubview(button);
    buttons_.push_back(std::move(button));
  }
}

std::shared_ptr<Button> GVAnimatedSegmentedControl::buttonWithItem(const ImageRef& item, const ImageRef& selectedItem) {
  auto button = Button::buttonWithType(ButtonType::Custom);
  if (item) {
    button->setFrame(Rect(0, 0, item->size().width, item->size().height));
    button->setImage(item, ControlStateNormal);
  }
  if (selectedItem) {
    button->setImage(selectedItem, ControlStateHighlighted);
    button->setImage(selectedItem, ControlStateSelected);
    // A selected button under the finger is in both states at once, and this combination needs its
    // own image to keep the selected look.
    button->setImage(selectedItem, ControlStateSelected | ControlStateHighlighted);
  }
  // A raw pointer, because a shared one held by the button's own action would keep the button
  // alive for good.
  Button* raw = button.get();
  button->addTarget(this, ControlEventTouchDown, [this, raw](Control&, const Event*) { handleButtonClicked(*raw); });
  return button;
}

void GVAnimatedSegmentedControl::setSelectedBackgroundView(std::shared_ptr<View> view) {
  assertMainThread("GVAnimatedSegmentedControl::setSelectedBackgroundView");
  if (view == selectedBackgroundView_) return;
  // Unlike the product, a replaced marker does not linger among the subviews.
  if (selectedBackgroundView_ && selectedBackgroundView_->superview() == this) selectedBackgroundView_->removeFromSuperview();
  selectedBackgroundView_ = std::move(view);
  // The marker is not positioned here; the next layout or change of selection centres it.
  if (selectedBackgroundView_) addSubview(selectedBackgroundView_);
}

void GVAnimatedSegmentedControl::handleButtonClicked(Button& button) {
  for (size_t i = 0; i < buttons_.size(); ++i) {
    if (buttons_[i].get() == &button) setSelectedSegmentIndex(static_cast<int32_t>(i), true);
  }
}

void GVAnimatedSegmentedControl::setSelectedSegmentIndex(int32_t index, bool animated) {
  assertMainThread("GVAnimatedSegmentedControl::setSelectedSegmentIndex");
  // An index outside the row is ignored, so -1 cannot be used to clear a selection.
  if (index < 0 || index >= static_cast<int32_t>(buttons_.size())) return;
  // Momentary mode reports every touch, even a repeated one, and leaves the marker and the
  // buttons' selected state as they are.
  if (momentary_) {
    selectedSegmentIndex_ = index;
    sendActionsForControlEvents(ControlEventValueChanged);
    return;
  }
  if (index == selectedSegmentIndex_) return;
  for (size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setSelected(static_cast<int32_t>(i) == index);
  selectedSegmentIndex_ = index;
  moveBackgroundView(animated);
  // Sent last, so a target that asks for the index or the buttons finds the new state.
  sendActionsForControlEvents(ControlEventValueChanged);
}

void GVAnimatedSegmentedControl::moveBackgroundView(bool animated) {
  if (!selectedBackgroundView_) return;
  // The index is -1 until the first selection, and then there is no button to move to.
  if (selectedSegmentIndex_ < 0 || selectedSegmentIndex_ >= static_cast<int32_t>(buttons_.size())) return;
  const Point target = buttons_[selectedSegmentIndex_]->center();
  if (selectedBackgroundView_->center() == target) return;
  if (!animated) {
    selectedBackgroundView_->setCenter(target);
    return;
  }
  auto marker = selectedBackgroundView_;
  // Starting from the current state lets a touch during a slide redirect the marker from where it
  // is, without a jump.
  View::animateWithDuration(kSlideSeconds, 0, AnimationOptionBeginFromCurrentState,
                            [&] { marker->setCenter(target); });
}

void GVAnimatedSegmentedControl::layoutSubviews() {
  Control::layoutSubviews();
  const double a = GVSegmentedControl::segmentWidth(bounds().width(), buttons_.size()), h = bounds().height();
  // Each button starts one point after the previous one ends: at a width of 100 they begin at 0,
  // 101 and 202.
  for (size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setFrame(Rect(i * (a + 1), 0, a, h));
  // The centres have just changed, so the marker follows at once and does not trail behind a
  // resize.
  moveBackgroundView(false);
}
