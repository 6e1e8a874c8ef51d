/*
 * Builds and runs a centred panel with a title, a message and buttons. Showing passes it to
 * PanelPresenter, lays it out and fades it in; a tap goes through buttonTapped to
 * dismissWithClickedButtonIndex, which fades it out and removes it. Buttons keep the index of
 * their adding for the delegate, while layoutOrder decides where they stand, and both layout and
 * hairlines follow it. The flags visible_ and dismissing_ keep a showing or a dismissal from
 * starting twice.
 */
#include "platform/ui/alert_view.hpp"

#include <algorithm>

#include "platform/graphics/font.hpp"
#include "platform/ui/panel_presenter.hpp"

namespace platform {

namespace {
const Color kAlertButtonBlue = Color::rgb255(0, 122, 255);
const Color kPanelColor = Color::rgb255(248, 248, 248);
const Color kAlertHairline = Color::rgb255(200, 199, 204);
constexpr double kMargin = 16;
}  // namespace

// The height of 100 is a starting value that layoutSubviews replaces with the one the content
// needs.
AlertView::AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
                     std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles)
    : View(Rect(0, 0, kPanelWidth, 100)), delegate_(std::move(delegate)) {
  setBackgroundColor(kPanelColor);
  layer().setCornerRadius(7);
  setClipsToBounds(true);
  titleLabel_ = std::make_shared<Label>();
  titleLabel_->setFont(Font::boldSystemFont(17));
  titleLabel_->setTextAlignment(TextAlignment::Center);
  titleLabel_->setNumberOfLines(0);
  titleLabel_->setBackgroundColor(std::nullopt);
  titleLabel_->setText(std::move(title));
  addSubview(titleLabel_);
  messageLabel_ = std::make_shared<Label>();
  messageLabel_->setFont(Font::systemFont(14));
  messageLabel_->setTextAlignment(TextAlignment::Center);
  messageLabel_->setNumberOfLines(0);
  messageLabel_->setBackgroundColor(std::nullopt);
  messageLabel_->setText(std::move(message));
  addSubview(messageLabel_);
  // Cancel is added first and so gets index 0, with the others from 1; without a cancel title the
  // others start at 0.
  if (cancelButtonTitle) cancelButtonIndex_ = addButtonWithTitle(std::move(*cancelButtonTitle));
  for (auto& other : otherButtonTitles) addButtonWithTitle(std::move(other));
}

AlertView::~AlertView() = default;

int AlertView::addButtonWithTitle(std::string title) {
  int index = static_cast<int>(buttons_.size());
  auto button = std::make_shared<Button>();
  button->setTitle(std::move(title), ControlStateNormal);
  button->setTitleColor(kAlertButtonBlue, ControlStateNormal);
  button->titleLabel().setFont(Font::systemFont(17));
  // Captures a plain `this`, since a shared pointer here would form a cycle through the button
  // that the alert owns.
  button->addTarget(this, ControlEventTouchUpInside, [this, index](Control&, const Event*) { buttonTapped(index); });
  buttons_.push_back(button);
  addSubview(button);
  setNeedsLayout();
  return index;
}

// The index is the order of adding, not the place on the panel. An index out of range gives an
// empty string.
std::string AlertView::buttonTitleAtIndex(int index) const {
  Button* button = buttonAtIndex(index);
  return button ? button->titleForState(ControlStateNormal).value_or("") : std::string();
}

Button* AlertView::buttonAtIndex(int index) const {
  if (index < 0 || index >= numberOfButtons()) return nullptr;
  return buttons_[static_cast<size_t>(index)].get();
}

int AlertView::firstOtherButtonIndex() const {
  for (int i = 0; i < numberOfButtons(); ++i) {
    if (i != cancelButtonIndex_) return i;
  }
  return -1;
}

std::vector<int> AlertView::layoutOrder() const {
  std::vector<int> order;
  if (numberOfButtons() == 2 && cancelButtonIndex_ >= 0) {
    // Cancel on the left.
    order.push_back(cancelButtonIndex_);
    // Two buttons with cancel at index 1 give the order 1, 0.
    order.push_back(cancelButtonIndex_ == 0 ? 1 : 0);
    return order;
  }
  // In the other cases cancel goes last: three buttons with cancel at index 0 give 1, 2, 0. Two
  // buttons without a cancel keep the order of adding.
  for (int i = 0; i < numberOfButtons(); ++i) {
    if (i != cancelButtonIndex_) order.push_back(i);
  }
  if (cancelButtonIndex_ >= 0 && cancelButtonIndex_ < numberOfButtons()) order.push_back(cancelButtonIndex_);
  return order;
}

void AlertView::layoutSubviews() {
  double width = kPanelWidth - 2 * kMargin;
  double y = 20;
  for (Label* label : {titleLabel_.get(), messageLabel_.get()}) {
    // An empty label takes neither height nor the gap of 4 after it. A title 20 high with no
    // message puts the buttons at 20 + 20 + 4 + 16 = 60.
    if (label->text().empty()) {
      label->setFrame(Rect(kMargin, y, width, 0));
      continue;
    }
    double h = label->sizeThatFits({width, 1e6}).height;
    label->setFrame(Rect(kMargin, y, width, h));
    y += h + 4;
  }
  y += 16;
  auto order = layoutOrder();
  // Two buttons share one row and the panel grows by a single button height; another number is
  // stacked at full width, one height each.
  bool sideBySide = order.size() == 2;
  for (size_t i = 0; i < order.size(); ++i) {
    Button& button = *buttons_[static_cast<size_t>(order[i])];
    bool cancel = order[i] == cancelButtonIndex_;
    // Cancel is bold just when stacked. The font is set here because it depends on the number of
    // buttons, which can still change after a button is added.
    button.titleLabel().setFont(cancel && !sideBySide ? Font::boldSystemFont(17) : Font::systemFont(17));
    if (sideBySide) {
      button.setFrame(Rect(i * kPanelWidth / 2, y, kPanelWidth / 2, kButtonHeight));
    } else {
      button.setFrame(Rect(0, y + i * kButtonHeight, kPanelWidth, kButtonHeight));
    }
  }
  double height = y + (sideBySide ? kButtonHeight : kButtonHeight * static_cast<double>(order.size()));
  Rect f = frame();
  // Centred in the superview once there is one; before that the origin is kept and the size alone
  // is updated.
  if (superview()) {
    Rect area = superview()->bounds();
    f = Rect(area.midX() - kPanelWidth / 2, area.midY() - height / 2, kPanelWidth, height);
  } else {
    f.size = {kPanelWidth, height};
  }
  // A frame that is already right is not set again from within layout.
  if (!(f == frame())) setFrame(f);
}

// Painted after the subviews, so the buttons cannot cover the lines. It reads the frames that
// layoutSubviews has set.
void AlertView::drawOverSubviews(BitmapContext& context, const Rect&) {
  // Hairlines above the buttons and between two side by side.
  auto order = layoutOrder();
  if (order.empty()) return;
  context.save();
  context.setFillColor(kAlertHairline);
  for (size_t i = 0; i < order.size(); ++i) {
    Rect f = buttons_[static_cast<size_t>(order[i])]->frame();
    context.fillRect(Rect(f.x(), f.y(), f.width(), 0.5));
    // The upright line stands on the left edge of the second button, where the two meet.
    if (order.size() == 2 && i == 1) context.fillRect(Rect(f.x(), f.y(), 0.5, f.height()));
  }
  context.restore();
}

void AlertView::show() {
  if (visible_) return;
  // The alert must already be owned by a shared_ptr for this to work.
  auto self = std::static_pointer_cast<AlertView>(shared_from_this());
  if (auto d = delegate()) d->willPresentAlertView(*this);
  visible_ = true;
  dismissing_ = false;
  std::weak_ptr<AlertView> weak = self;
  PanelPresenter::present(self, [weak] {
    if (auto alert = weak.lock()) {
      if (auto d = alert->delegate()) d->alertViewCancel(*alert);
      // Skipped if the delegate has already dismissed the alert in alertViewCancel.
      if (alert->visible_) alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex_, false);
    }
  });
  setNeedsLayout();
  // Laid out after presenting, so that a superview can be used for centring, and before the
  // scaling below, because layoutSubviews reads and sets the frame.
  layoutIfNeeded();
  View* dimming = PanelPresenter::dimmingViewFor(*this);
  // The starting state, transparent and a fifth too large, is set outside the animation, which
  // then brings the alert to its normal look.
  setAlpha(0);
  setTransform(AffineTransform::scaling(1.2, 1.2));
  if (dimming) dimming->setAlpha(0);
  View::animateWithDuration(
      kAnimationDuration,
      [&] {
        setAlpha(1);
        setTransform(AffineTransform());
        if (dimming) dimming->setAlpha(1);
      },
      [weak](bool) {
        // No did-present message is sent if the alert was closed, or began to close, during the
        // fade.
        if (auto alert = weak.lock(); alert && alert->visible_ && !alert->dismissing_) {
          if (auto d = alert->delegate()) d->didPresentAlertView(*alert);
        }
      });
}

void AlertView::buttonTapped(int index) {
  if (!visible_ || dismissing_) return;
  // The delegate may release the alert while handling the click; this reference keeps it alive
  // until the method ends.
  auto keep = shared_from_this();
  if (auto d = delegate()) d->alertViewClickedButtonAtIndex(*this, index);
  dismissWithClickedButtonIndex(index, true);
}

void AlertView::dismissWithClickedButtonIndex(int buttonIndex, bool animated) {
  if (!visible_ || dismissing_) return;
  // From here a second tap or dismissal returns at the guard, including one made by the delegate
  // during will-dismiss.
  dismissing_ = true;
  auto self = std::static_pointer_cast<AlertView>(shared_from_this());
  if (auto d = delegate()) d->alertViewWillDismissWithButtonIndex(*this, buttonIndex);
  // The captured shared pointer keeps the alert alive through the fade. By the time did-dismiss is
  // sent the flags are clear and the panel is removed, so the alert can be shown again from there.
  auto finish = [self, buttonIndex](bool) {
    self->visible_ = false;
    self->dismissing_ = false;
    // Undoes the fade-out, which would otherwise leave the view transparent.
    self->setAlpha(1);
    PanelPresenter::remove(*self);
    if (auto d = self->delegate()) d->alertViewDidDismissWithButtonIndex(*self, buttonIndex);
  };
  if (!animated) {
    // Without animation the delegate has received did-dismiss before this method returns.
    finish(true);
    return;
  }
  View* dimming = PanelPresenter::dimmingViewFor(*this);
  View::animateWithDuration(kAnimationDuration, [&] {
    setAlpha(0);
    if (dimming) dimming->setAlpha(0);
  }, finish);
}

}  // namespace platform
