/*
 * Builds a loading panel inside a transparent view that covers its host. The constructor assembles
 * the panel, showInView sizes and attaches the view and then centres the panel, and hide detaches
 * it. A press on the cancel button is passed to the delegate and does not hide the toast.
 */
#include "widgets/gv_cancellable_toast_view.hpp"

#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/image_view.hpp"

using namespace platform;

GVCancellableToastView::GVCancellableToastView(const Rect& frame) : View(frame) {
  setBackgroundColor(Color::white(0, 0));
  setOpaque(false);
  setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);

  foregroundView_ = std::make_shared<View>(Rect(0, 0, kPanelWidth, kPanelHeight));
  foregroundView_->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleRightMargin |
                                       ViewAutoresizingFlexibleTopMargin | ViewAutoresizingFlexibleBottomMargin);
  foregroundView_->setBackgroundColor(std::nullopt);
  foregroundView_->setOpaque(false);
  addSubview(foregroundView_);

  foregroundView_->addSubview(std::make_shared<ImageView>(imageNamed("loading_bg.png")));

  cancelButton_ = Button::buttonWithType(ButtonType::Custom);
  cancelButton_->setFrame(Rect(188, 0, 60, 64));
  ImageRef cancel = imageNamed("loading_cancel.png");
  cancelButton_->setImage(cancel, ControlStateNormal);
  // Both states share one icon, so a press shows through the background image alone.
  cancelButton_->setImage(cancel, ControlStateHighlighted);
  cancelButton_->setBackgroundImage(imageNamed("loading_button_bg.png"), ControlStateNormal);
  cancelButton_->setBackgroundImage(imageNamed("loading_button_press_bg.png"), ControlStateHighlighted);
  // Opposite left and right insets shift the icon 2 points left without resizing it.
  cancelButton_->setImageEdgeInsets(EdgeInsets{0, -2, 0, 2});
  // The toast owns its button, so the action may refer to the toast itself.
  cancelButton_->addTarget(this, ControlEventTouchUpInside, [this](Control&, const Event*) { handleCancelButton(); });
  foregroundView_->addSubview(cancelButton_);

  indicatorView_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::White);
  indicatorView_->setCenter({40, 32});
  indicatorView_->startAnimating();
  foregroundView_->addSubview(indicatorView_);

  // The label spans x 30 to 178, ending 10 points before the cancel button at 188.
  textLabel_ = std::make_shared<Label>(Rect(30, 22, 148, 17));
  textLabel_->setTextColor(Color::white(1));
  textLabel_->setTextAlignment(TextAlignment::Center);
  textLabel_->setBackgroundColor(std::nullopt);
  textLabel_->setFont(Font::systemFont(15));
  textLabel_->setNumberOfLines(0);
  foregroundView_->addSubview(textLabel_);
}

// Performs scheduled for this object must not fire after it is gone.
GVCancellableToastView::~GVCancellableToastView() { RunLoop::main().cancelPerforms(this); }

// The toast starts with an empty frame and gets its size in showInView. The delegate is held
// weakly, so the caller must keep it alive.
std::shared_ptr<GVCancellableToastView> GVCancellableToastView::toastViewWithText(
    std::string_view text, std::weak_ptr<GVCancellableToastViewDelegate> delegate) {
  auto toast = std::make_shared<GVCancellableToastView>(Rect());
  toast->textLabel().setText(std::string(text));
  toast->setDelegate(std::move(delegate));
  return toast;
}

// The toast must be owned by a shared_ptr. `self` is taken before hide, because leaving the old
// superview could release the last owner. The frame is set before layoutView, which centres the
// panel from the new bounds.
void GVCancellableToastView::showInView(View& view) {
  assertMainThread("GVCancellableToastView::showInView");
  auto self = shared_from_this();
  hide();
  setFrame(view.bounds());
  view.addSubview(self);
  layoutView();
}

void GVCancellableToastView::layoutView() {
  // Growing from a zero frame, the margins alone would not centre the panel.
  const Size area = bounds().size;
  // In a 320 × 480 area the panel's origin is (36, 208).
  foregroundView_->setFrame(
      Rect((area.width - kPanelWidth) * 0.5, (area.height - kPanelHeight) * 0.5, kPanelWidth, kPanelHeight));
}

void GVCancellableToastView::hide() {
  assertMainThread("GVCancellableToastView::hide");
  RunLoop::main().cancelPerforms(this);
  removeFromSuperview();
}

void GVCancellableToastView::handleCancelButton() {
  // The locked pointer keeps the delegate alive during the call; an expired delegate is skipped.
  if (auto delegate = delegate_.lock()) delegate->toastViewDidClickCancelButton(*this);
}
