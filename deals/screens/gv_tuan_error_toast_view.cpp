/*
 * Builds, places and times a toast. A factory makes it and sets its text; showInView gives it the
 * size of the host view and lays out the panel; the timed overload then animates the content inset
 * and queues two delayed performs, one to slide back and one to remove. The layout reads the text
 * and the spinner flag only while showing, so set both before. The performs are queued under the
 * toast's own address, by which hide() and the destructor cancel them.
 */
#include "deals/screens/gv_tuan_error_toast_view.hpp"

#include <algorithm>

#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/text.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/window.hpp"

using namespace platform;

namespace {
constexpr double kTextSideMargin = 40;
constexpr double kTextPadding = 20;
constexpr double kIndicatorExtra = 54;
constexpr double kIndicatorMinWidth = 74;
constexpr double kIndicatorSize = 34;
}  // namespace

std::shared_ptr<GVTuanErrorToastView> GVTuanErrorToastView::toastViewWithText(std::string text) {
  auto toast = std::make_shared<GVTuanErrorToastView>();
  toast->textLabel_->setText(std::move(text));
  return toast;
}

std::shared_ptr<GVTuanErrorToastView> GVTuanErrorToastView::toastViewWithIndicatorAndText(std::string text) {
  auto toast = toastViewWithText(std::move(text));
  toast->setShowIndicatorView(true);
  return toast;
}

GVTuanErrorToastView::GVTuanErrorToastView() : ScrollView(Rect(0, 0, 0, 0)) {
  setBackgroundColor(Color::clear());
  setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  foregroundView_ = std::make_shared<View>(Rect(0, 0, 0, 0));
  foregroundView_->setBackgroundColor(Color::black().withAlpha(0.5));
  foregroundView_->setClipsToBounds(true);
  foregroundView_->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleRightMargin |
                                       ViewAutoresizingFlexibleTopMargin | ViewAutoresizingFlexibleBottomMargin);
  addSubview(foregroundView_);
  textLabel_ = std::make_shared<Label>(Rect(0, 0, 0, 0));
  textLabel_->setTextColor(Color::whiteColor());
  textLabel_->setBackgroundColor(Color::clear());
  textLabel_->setFont(Font::systemFont(14));
  textLabel_->setNumberOfLines(0);
  foregroundView_->addSubview(textLabel_);
  indicatorView_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::White);
  // The spinner is a subview of plain text toasts too, but only layoutView starts it, and only
  // with the flag set; hiding when stopped keeps it out of sight otherwise.
  indicatorView_->setHidesWhenStopped(true);
  foregroundView_->addSubview(indicatorView_);
}

GVTuanErrorToastView::~GVTuanErrorToastView() { RunLoop::main().cancelPerforms(this); }

void GVTuanErrorToastView::showInView(View& view, View* belowSubview) {
  assertMainThread("GVTuanErrorToastView::showInView");
  // Showing again starts over: hide() drops the timers of the earlier showing, which would
  // otherwise end the new one early. It also gives up the old view's reference, so the caller must
  // hold its own.
  if (superview()) hide();
  setFrame(view.bounds());
  // Null, or a view that is not a direct child of this one, puts the toast on top instead.
  if (belowSubview && belowSubview->superview() == &view) {
    view.insertSubviewBelow(shared_from_this(), belowSubview);
  } else {
    view.addSubview(shared_from_this());
  }
  layoutView();
}

void GVTuanErrorToastView::showInView(View& view, View* belowSubview, double hideAfterDelaySeconds) {
  showInView(view, belowSubview);
  // An earlier showing ended by hide() can leave the inset at 34, and from there nothing would
  // slide.
  setContentInset(EdgeInsets{0, 0, 0, 0});
  View::animateWithDuration(kSlideSeconds, [this] { setContentInset(EdgeInsets{kSlideInset, 0, 0, 0}); });
  std::weak_ptr<View> weak = weak_from_this();
  RunLoop::main().performAfterDelay(this, hideAfterDelaySeconds, [weak] {
    if (auto self = std::static_pointer_cast<GVTuanErrorToastView>(weak.lock())) self->hideAnimation();
  });
  // With a delay of 3 the slide back starts at 3 seconds and ends at 3.8, and the toast goes at 4.
  // The fixed second has to stay longer than kSlideSeconds.
  RunLoop::main().performAfterDelay(this, hideAfterDelaySeconds + 1, [weak] {
    if (auto self = std::static_pointer_cast<GVTuanErrorToastView>(weak.lock())) self->hide();
  });
}

void GVTuanErrorToastView::hideAnimation() {
  View::beginAnimations("hideAnimation");
  View::setAnimationDuration(kSlideSeconds);
  setContentInset(EdgeInsets{0, 0, 0, 0});
  View::commitAnimations();
}

void GVTuanErrorToastView::hide() {
  assertMainThread("GVTuanErrorToastView::hide");
  RunLoop::main().cancelPerforms(this);
  // Keep this object alive while it leaves the view that owns it.
  const auto keep = shared_from_this();
  removeFromSuperview();
}

void GVTuanErrorToastView::layoutView() {
  const double width = bounds().size.width;
  Size text{0, 0};
  if (!textLabel_->text().empty()) {
    // The height of 9999 is a practical "no limit", to match the label's zero line count; on a
    // width of 320 the text wraps at 280.
    text = sizeOfText(textLabel_->text(), *textLabel_->font(), Size{width - kTextSideMargin, 9999},
                      textLabel_->lineBreakMode());
  }
  textLabel_->setBounds(Rect(0, 0, text.width, text.height));
  double panelHeight = text.height + kTextPadding;
  if (showIndicatorView_) {
    panelHeight += kIndicatorExtra;
    // Below a width of 74 the spinner is still placed as if there were 74: for 60, at (74 - 34) /
    // 2 = 20 rather than 13.
    const double area = std::max(width, kIndicatorMinWidth);
    textLabel_->setCenter({area / 2, 64});
    indicatorView_->setFrame(Rect((area - kIndicatorSize) / 2, 15, kIndicatorSize, kIndicatorSize));
    indicatorView_->startAnimating();
  } else {
    // Text 18 high gives a panel of 38 and a centre at 19, leaving 10 above and below.
    textLabel_->setCenter({width / 2, panelHeight / 2});
  }
  foregroundView_->setFrame(Rect(0, kPanelTop, width, panelHeight));
}

bool GVTuanErrorToastView::pointInside(Point point, const Event* event) const {
  if (!passthroughTouches_) return ScrollView::pointInside(point, event);
  for (const auto& subview : subviews()) {
    if (subview->isHidden()) continue;
    if (subview->pointInside(convertPointToView(point, subview.get()), event)) return true;
  }
  return false;
}

View* GVTuanErrorToastView::topView() {
  Window* window = Application::sharedApplication().keyWindow();
  // A root controller that is not a navigation gives null here, and so a null result, as does a
  // navigation without screens.
  auto* navigation = window ? dynamic_cast<NavigationController*>(window->rootViewController()) : nullptr;
  ViewController* top = navigation ? navigation->topViewController() : nullptr;
  if (!top) return nullptr;
  // What a screen presents, taking a presented navigation's last screen, at most twice.
  // A screen inside a navigation presents through it.
  for (int step = 0; step < 2; ++step) {
    ViewController* presented = top->presentedViewController();
    if (!presented && top->navigationController()) presented = top->navigationController()->presentedViewController();
    if (!presented) break;
    auto* presentedNavigation = dynamic_cast<NavigationController*>(presented);
    top = presentedNavigation && presentedNavigation->topViewController() ? presentedNavigation->topViewController() : presented;
  }
  return top->view().get();
}
