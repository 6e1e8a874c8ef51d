/*
 * Builds a custom button for each item, with dividers between neighbours, and keeps the selection
 * as an index into buttons_. A touch-down looks up the pressed button's index and passes it to
 * setSelectedSegmentIndex, which updates the buttons, stores the index and only then sends the
 * actions, so a handler reads the new value. layoutSubviews places buttons and dividers from the
 * current bounds.
 */
#include "widgets/gv_segmented_control.hpp"

#include <cmath>
#include <string>

#include "platform/foundation/main_thread.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/image_library.hpp"

using namespace platform;

GVSegmentedControl::GVSegmentedControl(const std::vector<Item>& items) : Control(Rect()) {
  for (size_t i = 0; i < items.size(); ++i) {
    // Three items take the left, mid and right images in turn; two take left and right.
    const char* prefix = i == 0 ? "title_tab_left" : i + 1 == items.size() ? "title_tab_right" : "title_tab_mid";
    auto button = buttonWithItem(items[i], prefix);
    addSubview(button);
    buttons_.push_back(std::move(button));
  }
  // A single item gives a left and a right button from the one item, as the product did.
  if (items.size() == 1) {
    auto button = buttonWithItem(items[0], "title_tab_right");
    addSubview(button);
    buttons_.push_back(std::move(button));
  }
  for (size_t i = 1; i < buttons_.size(); ++i) {
    auto divider = std::make_shared<ImageView>(imageNamed("title_tab_div.png"));
    addSubview(divider);
    separators_.push_back(std::move(divider));
  }
}

std::shared_ptr<Button> GVSegmentedControl::buttonWithItem(const Item& item, std::string_view imagePrefix) {
  auto button = Button::buttonWithType(ButtonType::Custom);
  const std::string prefix(imagePrefix);
  ImageRef normal = imageNamed(prefix + ".png");
  ImageRef pressed = imageNamed(prefix + "_press.png");
  if (normal) button->setBackgroundImage(normal->stretchableImage(20, 0), ControlStateNormal);
  if (pressed) {
    auto stretched = pressed->stretchableImage(20, 0);
    button->setBackgroundImage(stretched, ControlStateHighlighted);
    button->setBackgroundImage(stretched, ControlStateSelected);
    // Selected and highlighted together is a separate state value, so it gets the pressed picture
    // too and a touch on the selected segment keeps its look.
    button->setBackgroundImage(stretched, ControlStateSelected | ControlStateHighlighted);
  }
  if (const auto* title = std::get_if<std::string>(&item)) {
    button->setTitle(*title, ControlStateNormal);
    button->titleLabel().setFont(Font::systemFont(12));
    button->setTitleColor(Color::rgba(0.4, 0.4, 0.4, 1), ControlStateNormal);
    button->setTitleColor(Color::rgba(0.4, 0.4, 0.4, 0.5), ControlStateDisabled);
  } else if (const auto* image = std::get_if<ImageRef>(&item); image && *image) {
    for (unsigned state : {unsigned(ControlStateNormal), unsigned(ControlStateHighlighted), unsigned(ControlStateSelected),
                           unsigned(ControlStateSelected | ControlStateHighlighted)}) {
      button->setImage(*image, state);
    }
  }
  Button* raw = button.get();
  // The handler captures a plain pointer, since a shared one would make the button own itself
  // through its stored handler.
  button->addTarget(this, ControlEventTouchDown, [this, raw](Control&, const Event*) { handleButtonClicked(*raw); });
  return button;
}

void GVSegmentedControl::handleButtonClicked(Button& button) {
  for (size_t i = 0; i < buttons_.size(); ++i) {
    if (buttons_[i].get() == &button) setSelectedSegmentIndex(static_cast<int32_t>(i));
  }
}

void GVSegmentedControl::setSelectedSegmentIndex(int32_t index, bool sendActions) {
  assertMainThread("GVSegmentedControl::setSelectedSegmentIndex");
  if (index < 0 || index >= static_cast<int32_t>(buttons_.size())) return;
  // A momentary control skips the equal-index test below, so touching the same segment again is
  // reported again, and the buttons' selected flags stay untouched.
  if (momentary_) {
    selectedSegmentIndex_ = index;
    sendActionsForControlEvents(ControlEventValueChanged);
    return;
  }
  // Choosing the segment already selected changes nothing and sends nothing.
  if (index == selectedSegmentIndex_) return;
  for (size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setSelected(static_cast<int32_t>(i) == index);
  selectedSegmentIndex_ = index;
  if (sendActions) sendActionsForControlEvents(ControlEventValueChanged);
}

void GVSegmentedControl::setEnabled(bool enabled, int32_t segment) {
  if (segment < 0 || segment >= static_cast<int32_t>(buttons_.size())) return;
  buttons_[segment]->setEnabled(enabled);
}

// The count - 1 gaps are taken off before dividing, and the fraction is dropped: 320 points for 4
// segments give 317 / 4 = 79.25, so 79, which fills 4 × 79 + 3 = 319 points and leaves one over at
// the right.
double GVSegmentedControl::segmentWidth(double width, size_t count) {
  if (count == 0) return 0;
  const double n = static_cast<double>(count);
  return std::trunc((width - n + 1) / n);
}

void GVSegmentedControl::layoutSubviews() {
  Control::layoutSubviews();
  const double a = segmentWidth(bounds().width(), buttons_.size()), h = bounds().height();
  for (size_t i = 0; i < buttons_.size(); ++i) {
    buttons_[i]->setFrame(Rect(i * (a + 1), 0, a, h));
    // Divider i - 1 fills the gap just left of button i: with a width of 79 the first lies at x 79
    // and button 1 starts at 80.
    if (i >= 1 && i - 1 < separators_.size()) separators_[i - 1]->setFrame(Rect(i * (a + 1) - 1, 0, 1, h));
  }
}
