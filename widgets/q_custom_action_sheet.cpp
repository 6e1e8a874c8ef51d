/*
 * Slides a titled stack of buttons up from the bottom of a host view over a dimmed background.
 * Title and buttons are added first; showInView then attaches the sheet, lays it out by the host's
 * size and animates it in. A tap starts dismiss, which slides the sheet out and detaches it when
 * the animation ends, and the tapped button's operation type goes to the delegate. The dimming
 * view is a child reaching far above the sheet's bounds, which shapes the clipping and the hit
 * testing.
 */
#include "widgets/q_custom_action_sheet.hpp"

#include <algorithm>
#include <cmath>

#include "platform/foundation/main_thread.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/screen.hpp"
#include "platform/ui/window.hpp"

using namespace platform;

QCustomActionSheet::QCustomActionSheet(const Rect& frame) : View(frame) {
  setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleTopMargin);
  const Rect screen = Screen::mainScreen().bounds();
  dimmingView_ = std::make_shared<View>(Rect(0, 0, screen.width(), screen.height()));
  dimmingView_->setBackgroundColor(Color::white(0, 0.5));
  // Added first, so the background and the buttons draw over it.
  addSubview(dimmingView_);
  setUserInteractionEnabled(true);

  backgroundView_ = std::make_shared<ImageView>(frame);
  backgroundView_->setImage(imageNamed("actionsheet_bg.png"));
  addSubview(backgroundView_);
  // Clipping would cut off the dimming view, nearly all of which lies above the sheet's own
  // bounds.
  setClipsToBounds(false);

  titleLabel_ = std::make_shared<Label>(Rect());
  titleLabel_->setBackgroundColor(std::nullopt);
  titleLabel_->setTextAlignment(TextAlignment::Center);
  titleLabel_->setTextColor(Color::white(0.4));
  titleLabel_->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  backgroundView_->addSubview(titleLabel_);
}

void QCustomActionSheet::setTitleName(std::string_view title) { titleLabel_->setText(std::string(title)); }

void QCustomActionSheet::addButtonWithTitle(std::string_view title, int32_t operationType) {
  assertMainThread("QCustomActionSheet::addButtonWithTitle");
  // An untitled button is skipped entirely, so it leaves no gap in the stack.
  if (title.empty()) return;
  auto button = Button::buttonWithType(ButtonType::Custom);
  button->setTitle(std::string(title), ControlStateNormal);
  // The sheet owns its buttons, so the action may refer to the sheet itself.
  button->addTarget(this, ControlEventTouchUpInside,
                    [this](Control& sender, const Event*) { buttonClickEvent(static_cast<Button&>(sender)); });
  button->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  const Color titleColor = Color::rgb255(45, 125, 215);
  button->setTitleColor(titleColor, ControlStateNormal);
  button->setTitleColor(titleColor, ControlStateHighlighted);
  button->titleLabel().setFont(Font::systemFont(20));
  const char* background = operationType == QCustomActionSheetOperationCancel    ? "actionsheet_button_cancel.png"
                           : operationType == QCustomActionSheetOperationConfirm ? "actionsheet_button_ok.png"
                                                                                 : nullptr;
  if (background) {
    button->setBackgroundImage(imageNamed(background), ControlStateNormal);
    button->setBackgroundImage(imageNamed("actionsheet_button_press.png"), ControlStateHighlighted);
  }
  addSubview(button);
  // The order here sets the place from top to bottom, and the entry links the button to its type
  // for buttonClickEvent.
  buttonItems_.push_back({button, operationType});
}

// Orders the host's two sides by the status bar's orientation instead of trusting its frame: a
// host of 320 by 480 counts as 480 by 320 in landscape. Without a superview the size is empty, so
// the sheet must be attached before it is laid out.
Size QCustomActionSheet::superViewSize() const {
  const Size size = superview() ? superview()->frame().size : Size{};
  const double shorter = std::min(size.width, size.height), longer = std::max(size.width, size.height);
  const InterfaceOrientation orientation = Application::sharedApplication().statusBarOrientation();
  const bool portrait =
      orientation == InterfaceOrientationPortrait || orientation == InterfaceOrientationPortraitUpsideDown;
  return portrait ? Size{shorter, longer} : Size{longer, shorter};
}

void QCustomActionSheet::layoutActionSheetView() {
  const Size size = superViewSize();
  const int wi = static_cast<int>(size.width);
  const double total = totalHeight();
  setBounds(Rect(0, 0, size.width, total));
  backgroundView_->setFrame(Rect(0, 0, wi, total));
  // Whole-number arithmetic: a width of 320 puts the title from 20 to 300, and the buttons below
  // from 8 to 312.
  titleLabel_->setFrame(Rect(wi / 16, 10, wi * 7 / 8, 30));
  for (size_t i = 0; i < buttonItems_.size(); ++i) {
    buttonItems_[i].button->setFrame(Rect(8, kTitleHeight + kButtonStep * static_cast<double>(i), wi - 16, kButtonHeight));
  }
  // In the sheet's coordinates, from far above down to 20 below its top edge. With a host 480 high
  // and a sheet 200 high resting at 280, it spans -180 to 300 in the host and so covers everything
  // above the sheet.
  dimmingView_->setFrame(Rect(0, 20 - size.height, size.width, size.height));
}

void QCustomActionSheet::showInView(View& view) {
  assertMainThread("QCustomActionSheet::showInView");
  view.addSubview(std::static_pointer_cast<QCustomActionSheet>(shared_from_this()));
  layoutActionSheetView();
  const Size size = superViewSize();
  const double total = totalHeight();
  // Starts just below the host's bottom edge, at 480 in that example, and the animation lifts it
  // to 280.
  setFrame(Rect(0, size.height, size.width, total));
  dimmingView_->setAlpha(0);
  // The block captures locals by reference, so it relies on being run before this method returns.
  View::animateWithDuration(kAnimationSeconds, [&] {
    setFrame(Rect(0, size.height - total, size.width, total));
    dimmingView_->setAlpha(1);
  });
}

void QCustomActionSheet::showInWindow() {
  // Without a key window nothing is shown.
  if (Window* window = Application::sharedApplication().keyWindow()) showInView(*window);
}

void QCustomActionSheet::dismiss() {
  assertMainThread("QCustomActionSheet::dismiss");
  // The sheet leaves by moving its top to the host's bottom edge; a detached sheet uses its own
  // lower edge instead.
  const double bottom = superview() ? superview()->frame().height() : frame().maxY();
  const Rect current = frame();
  std::weak_ptr<View> weak = weak_from_this();
  View::animateWithDuration(
      kAnimationSeconds,
      [&] {
        dimmingView_->setAlpha(0);
        setFrame(Rect(current.x(), bottom, current.width(), current.height()));
      },
      [weak](bool) {
        // This runs after dismiss has returned, so it holds only a weak pointer and does nothing
        // if the sheet is already gone.
        if (auto sheet = weak.lock()) sheet->removeFromSuperview();
      });
}

void QCustomActionSheet::buttonClickEvent(Button& sender) {
  // Dismissing detaches the sheet, and the host may hold the last reference; this one keeps the
  // sheet and its button list alive through the delegate call.
  auto self = shared_from_this();
  dismiss();
  auto item = std::find_if(buttonItems_.begin(), buttonItems_.end(),
                           [&](const ButtonItem& candidate) { return candidate.button.get() == &sender; });
  if (item == buttonItems_.end()) return;
  auto delegate = delegate_.lock();
  // The delegate is told without waiting for the slide to end. If it is gone or does not respond,
  // the tap just closes the sheet.
  if (delegate && delegate->respondsToActionSheetOperationType()) delegate->actionSheetOperationType(*this, item->optTye);
}

bool QCustomActionSheet::pointInside(Point point, const Event* event) const {
  // Counts points on children outside the bounds too, so a touch on the dimmed area lands in the
  // sheet and not in the host's content behind it.
  for (const auto& subview : subviews()) {
    if (subview->pointInside(convertPointToView(point, subview.get()), event)) return true;
  }
  return View::pointInside(point, event);
}
