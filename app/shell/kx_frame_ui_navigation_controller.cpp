/*
 * Implements a navigation controller with a hidden bar, whose pushes and pops all pass through one
 * process-wide switch that can take their animation away. The rotation answers derive from one
 * stored mask, resolved anew at each question. On the iOS 7 look, loading the view adds a coloured
 * strip along the top edge, and each layout pass then moves views that start at that edge down by
 * the strip's height.
 */
#include "app/shell/kx_frame_ui_navigation_controller.hpp"

#include <atomic>

#include "core/gv_device.hpp"
#include "core/ui/orientation_policy.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/view.hpp"

namespace {

// Shared by every controller in the process. Being atomic, it can be set and read from different
// threads without a data race; its accessors do not assert the main thread as the mask setters do.
std::atomic<bool> transitionAnimationDisabled{false};

// The switch can only remove an animation: a caller's false stays false whatever its state.
bool animatedUnlessDisabled(bool animated) { return animated && !transitionAnimationDisabled; }

}  // namespace

KXFrameUINavigationController::KXFrameUINavigationController(std::shared_ptr<platform::ViewController> root,
                                                             std::shared_ptr<GVDevice> device)
    : platform::NavigationController(std::move(root)), device_(std::move(device)) {
  setNavigationBarHidden(true, false);
}

void KXFrameUINavigationController::setNavigationTransitionAnimationDisable(bool disable) {
  transitionAnimationDisabled = disable;
}

bool KXFrameUINavigationController::navigationTransitionAnimationDisable() { return transitionAnimationDisabled; }

// Without a device given at construction, the current one is looked up at each call.
bool KXFrameUINavigationController::isIOS7() const {
  return device_ ? device_->isIOS7() : GVDevice::currentDevice()->isIOS7();
}

// The application's mask is fetched on each call and not copied, so later changes to it show
// through.
unsigned KXFrameUINavigationController::orientationMask() const {
  return orientationMask_ == kApplicationOrientationMask ? applicationOrientationMask() : orientationMask_;
}

// Only records the mask: no rotation is requested here, so the value counts from the next time the
// orientations are asked for.
void KXFrameUINavigationController::setOrientationMask(unsigned mask) {
  platform::assertMainThread("KXFrameUINavigationController::setOrientationMask");
  orientationMask_ = mask;
}

void KXFrameUINavigationController::resetToDefaultOrientationMask() {
  platform::assertMainThread("KXFrameUINavigationController::resetToDefaultOrientationMask");
  orientationMask_ = kApplicationOrientationMask;
}

void KXFrameUINavigationController::setStatusBarColor(platform::Color color) {
  // Stored even without a strip, so that a colour set before the view loads is there when
  // viewDidLoad builds it.
  statusBarColor_ = color;
  if (statusBarBackgroundView_) statusBarBackgroundView_->setBackgroundColor(color);
}

void KXFrameUINavigationController::viewDidLoad() {
  platform::NavigationController::viewDidLoad();
  if (!isIOS7()) return;
  // shared_from_this needs a shared_ptr that already owns the controller, so the view must not
  // load during construction.
  setDelegate(std::static_pointer_cast<KXFrameUINavigationController>(shared_from_this()));
  auto strip = std::make_shared<platform::View>(platform::Rect(0, 0, view()->bounds().width(), kStatusBarHeight));
  strip->setAutoresizingMask(platform::ViewAutoresizingFlexibleWidth);
  strip->setBackgroundColor(statusBarColor_);
  view()->addSubview(strip);
  statusBarBackgroundView_ = strip;
}

void KXFrameUINavigationController::viewWillLayoutSubviews() {
  platform::NavigationController::viewWillLayoutSubviews();
  if (!isIOS7()) return;
  // Views that would start under the status bar begin below it instead.
  for (const auto& subview : view()->subviews()) {
    if (subview == statusBarBackgroundView_ || dynamic_cast<platform::ImageView*>(subview.get())) continue;
    const platform::Rect frame = subview->frame();
    // Only a top of exactly 0 is moved, which keeps repeated passes from shrinking a view again:
    // one 480 high at 0 becomes 460 high at 20, with its bottom still at 480, and is skipped next
    // time.
    if (frame.y() != 0) continue;
    subview->setFrame(platform::Rect(frame.x(), kStatusBarHeight, frame.width(), frame.height() - kStatusBarHeight));
  }
}

bool KXFrameUINavigationController::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) {
  return isOrientationInMask(orientationMask(), orientation);
}

// A portrait-only mask gives false, portrait plus a landscape bit gives true; bits above the low
// eight cannot turn rotation on by themselves.
bool KXFrameUINavigationController::shouldAutorotate() {
  // Any orientation besides portrait among the low eight bits.
  return (orientationMask() & 0xFFu & ~static_cast<unsigned>(platform::InterfaceOrientationMaskPortrait)) != 0;
}

void KXFrameUINavigationController::pushViewController(std::shared_ptr<platform::ViewController> controller,
                                                       bool animated) {
  platform::NavigationController::pushViewController(std::move(controller), animatedUnlessDisabled(animated));
}

std::shared_ptr<platform::ViewController> KXFrameUINavigationController::popViewControllerAnimated(bool animated) {
  return platform::NavigationController::popViewControllerAnimated(animatedUnlessDisabled(animated));
}

std::vector<std::shared_ptr<platform::ViewController>> KXFrameUINavigationController::popToViewController(
    platform::ViewController* controller, bool animated) {
  return platform::NavigationController::popToViewController(controller, animatedUnlessDisabled(animated));
}

std::vector<std::shared_ptr<platform::ViewController>> KXFrameUINavigationController::popToRootViewControllerAnimated(
    bool animated) {
  return platform::NavigationController::popToRootViewControllerAnimated(animatedUnlessDisabled(animated));
}

// Reached through the delegate set in viewDidLoad, so only on the iOS 7 look; without extended
// edges the incoming screen's content is not laid out beneath bars.
void KXFrameUINavigationController::navigationControllerWillShowViewController(platform::NavigationController&,
                                                                               platform::ViewController& viewController,
                                                                               bool) {
  viewController.setEdgesForExtendedLayout(platform::RectEdgeNone);
}
