/*
 * Lays a transparent, full-size view over another view and centres a small panel in it. The
 * factories fill the label first; showInView then attaches the toast, and layoutView measures the
 * text and places label, spinner and panel. A timed toast queues its hide on the main run loop
 * with the toast itself as target, and both hide and the destructor cancel by that target. Apart
 * from this, topView finds the view of the screen on top through a provider, and returns null
 * until one is set.
 */
#include "widgets/gv_toast_view.hpp"

#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/text.hpp"
#include "platform/ui/view_controller.hpp"

using namespace platform;

namespace {

GVToastView::FrameControllerProvider& frameControllerProvider() {
  static NeverDestroyed<GVToastView::FrameControllerProvider> provider;
  return *provider;
}

// What a controller presents: a screen inside a container presents through its container, as
// the phone answers for any controller of a presenting tree.
ViewController* presentedBy(const ViewController* controller) {
  // Starts at the controller itself, so a screen it presents wins over one presented by a
  // container further up; a null controller falls through to nullptr.
  for (; controller; controller = controller->parentViewController()) {
    if (ViewController* presented = controller->presentedViewController()) return presented;
  }
  return nullptr;
}

// A presented controller, or the last screen of a presented navigation controller.
ViewController* followPresented(ViewController* controller, bool& followed) {
  followed = false;
  ViewController* presented = presentedBy(controller);
  if (!presented) return controller;
  followed = true;
  if (auto* navigation = dynamic_cast<NavigationController*>(presented)) {
    // An empty navigation controller has no last screen, so it is then returned itself rather than
    // null.
    if (ViewController* last = navigation->topViewController()) return last;
  }
  return presented;
}

}  // namespace

GVToastView::GVToastView(const Rect& frame) : View(frame) {
  setBackgroundColor(std::nullopt);
  setOpaque(false);
  setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);

  foregroundView_ = std::make_shared<View>(Rect());
  // With all four margins flexible the panel stays centred when the toast is resized, without
  // another layoutView.
  foregroundView_->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleRightMargin |
                                       ViewAutoresizingFlexibleTopMargin | ViewAutoresizingFlexibleBottomMargin);
  foregroundView_->setBackgroundColor(Color::black().withAlpha(0.5));
  foregroundView_->layer().setCornerRadius(kCornerRadius);
  foregroundView_->setClipsToBounds(true);
  addSubview(foregroundView_);

  indicatorView_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::White);
  // layoutView starts the spinner only in indicator mode, so a toast with text alone leaves it
  // stopped and hidden.
  indicatorView_->setHidesWhenStopped(true);
  foregroundView_->addSubview(indicatorView_);

  textLabel_ = std::make_shared<Label>(Rect());
  textLabel_->setTextColor(Color::white(1));
  textLabel_->setBackgroundColor(std::nullopt);
  textLabel_->setFont(Font::systemFont(16));
  // Zero lifts the line limit, so the label wraps just as the measuring in layoutView assumes.
  textLabel_->setNumberOfLines(0);
  foregroundView_->addSubview(textLabel_);
}

GVToastView::~GVToastView() { RunLoop::main().cancelPerforms(this); }

std::shared_ptr<GVToastView> GVToastView::toastViewWithText(std::string_view text) {
  auto toast = std::make_shared<GVToastView>(Rect());
  toast->textLabel().setText(std::string(text));
  return toast;
}

std::shared_ptr<GVToastView> GVToastView::toastViewWithIndicatorAndText(std::string_view text) {
  auto toast = toastViewWithText(text);
  toast->setShowIndicatorView(true);
  return toast;
}

void GVToastView::showInView(View& view) {
  assertMainThread("GVToastView::showInView");
  // The view being shown in keeps the toast; hold it while it moves between superviews.
  auto self = std::static_pointer_cast<GVToastView>(shared_from_this());
  // This also cancels the timer of an earlier timed showing, which would otherwise cut the new one
  // short.
  hide();
  // Must precede layoutView, which centres the panel by the toast's own bounds.
  setFrame(view.bounds());
  view.addSubview(self);
  layoutView();
}

void GVToastView::showInView(View& view, double delaySeconds) {
  // Has to come before the timer is queued: it calls hide, which would cancel the new timer too.
  showInView(view);
  std::weak_ptr<View> weak = weak_from_this();
  // The weak pointer lets a queued hide leave the toast's lifetime alone. A delay of 2 hides it
  // after 3 seconds.
  RunLoop::main().performAfterDelay(this, delaySeconds + kExtraHideSeconds, [weak] {
    if (auto self = std::static_pointer_cast<GVToastView>(weak.lock())) self->hide();
  });
}

void GVToastView::hide() {
  assertMainThread("GVToastView::hide");
  RunLoop::main().cancelPerforms(this);
  // The superview may hold the last reference, so no member is touched after this.
  removeFromSuperview();
}

void GVToastView::layoutView() {
  const Size area = bounds().size;
  Size text{0, 0};
  if (!textLabel_->text().empty()) {
    text = sizeOfText(textLabel_->text(), *textLabel_->font(), Size{area.width - kTextSideMargin, 9999},
                      textLabel_->lineBreakMode());
  }
  textLabel_->setBounds(Rect(0, 0, text.width, text.height));
  // In an area 320 by 480 text wraps at 220. Text of 100 by 20 gives a panel of 140 by 40, placed
  // at (90, 220).
  double panelWidth = text.width + kHorizontalPadding, panelHeight = text.height + kVerticalPadding;
  if (!showIndicatorView_) {
    textLabel_->setCenter({panelWidth * 0.5, panelHeight * 0.5});
  } else {
    panelHeight += kIndicatorExtraHeight;
    // Keeps the panel wide enough for the spinner when the text is short: without text it is 74 by
    // 74, with the spinner at (20, 15).
    panelWidth = std::max(panelWidth, kIndicatorMinWidth);
    textLabel_->setCenter({panelWidth * 0.5, panelHeight - text.height - 10});
    indicatorView_->setFrame(Rect((panelWidth - kIndicatorSize) * 0.5, 15, kIndicatorSize, kIndicatorSize));
    indicatorView_->startAnimating();
  }
  foregroundView_->setFrame(
      Rect((area.width - panelWidth) * 0.5, (area.height - panelHeight) * 0.5, panelWidth, panelHeight));
}

// By default the toast takes touches over its whole area. In passthrough mode only points on a
// visible subview count, so touches beside the panel reach the view below.
bool GVToastView::pointInside(Point point, const Event* event) const {
  if (!passthroughTouches_) return View::pointInside(point, event);
  for (const auto& subview : subviews()) {
    if (subview->isHidden()) continue;
    if (subview->pointInside(convertPointToView(point, subview.get()), event)) return true;
  }
  return false;
}

void GVToastView::setFrameControllerProvider(FrameControllerProvider provider) {
  frameControllerProvider() = std::move(provider);
}

View* GVToastView::topView() {
  assertMainThread("GVToastView::topView");
  const auto& provider = frameControllerProvider();
  NavigationController* frame = provider ? provider() : nullptr;
  if (!frame) return nullptr;
  ViewController* chosen = frame->topViewController();
  if (!chosen) return nullptr;
  bool followed = false;
  chosen = followPresented(chosen, followed);
  // One more step and no further: if the last screen presents a navigation controller whose last
  // screen presents C, C is chosen, but a screen presented by C is not looked for.
  if (followed) chosen = followPresented(chosen, followed);
  return chosen->view().get();
}
