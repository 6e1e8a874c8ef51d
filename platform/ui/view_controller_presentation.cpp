// Modal presentation: a presented controller's view covers the window of the presenting one;
// the presenting view leaves the window once the presentation finished and comes back for the
// dismissal.
#include "platform/foundation/log.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/ui/view.hpp"
#include "platform/ui/view_controller.hpp"
#include "platform/ui/window.hpp"

namespace platform {
namespace {

double durationFor(ModalTransitionStyle style) {
  return style == ModalTransitionStyle::FlipHorizontal ? ViewController::kFlipTransitionSeconds
                                                       : ViewController::kModalTransitionSeconds;
}

}  // namespace

void ViewController::presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                                           std::function<void()> completion) {
  assertMainThread("ViewController::presentViewController");
  if (!controller) return;
  // The root of the containment tree presents on behalf of its descendants, so a request from a
  // child covers the whole container, and the tree presents one controller at a time.
  ViewController* host = rootAncestor();
  if (host->presented_) {
    log(LogLevel::Warning, "ui", "a controller that already presents another cannot present a second one");
    return;
  }
  std::shared_ptr<View> hostView = host->view();
  View* container = hostView->superview();
  if (!container) {
    log(LogLevel::Warning, "ui", "presenting from a controller whose view is not in a window");
    return;
  }
  // The host owns the presented controller, and presenting_ is the raw way back. Both are set
  // before view() below, so a viewDidLoad() that runs there can already read
  // presentingViewController().
  host->presented_ = controller;
  controller->presenting_ = host;
  std::shared_ptr<View> shown = controller->view();
  // The host's place without its transform: a zoomed host (an entry animation scales it) must
  // not hand its zoomed size to the screen that covers it.
  const Rect frame(hostView->center().x - hostView->bounds().width() / 2, hostView->center().y - hostView->bounds().height() / 2,
                   hostView->bounds().width(), hostView->bounds().height());
  // A host centred at (160, 240) with bounds of 320 by 480 gives the frame (0, 0, 320, 480),
  // whatever its transform scales it to.
  shown->setFrame(frame);
  shown->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);

  // Both transitions begin before the new view joins the container, so viewWillAppear() runs while
  // the view is still outside it; finish ends both.
  controller->beginAppearanceTransition(true, animated);
  host->beginAppearanceTransition(false, animated);
  std::weak_ptr<ViewController> weakShown = controller;
  // Weak, so a running animation keeps neither controller alive through this callback.
  std::weak_ptr<ViewController> weakHost = host->weak_from_this();
  auto finish = [weakHost, weakShown, hostView, completion](bool) {
    auto shownController = weakShown.lock();
    auto host = weakHost.lock();
    // If the controller was dismissed before the animation ended, presented_ no longer matches,
    // and the host's view must then stay in its superview.
    if (!shownController || !host || host->presented_ != shownController) return;
    hostView->removeFromSuperview();
    host->endAppearanceTransition();
    shownController->endAppearanceTransition();
    if (completion) completion();
  };

  ModalTransitionStyle style = controller->modalTransitionStyle_;
  if (!animated) {
    // Without animation finish runs right here, so the completion is called before this function
    // returns.
    container->addSubview(shown);
    finish(true);
    return;
  }
  // Each case has to add the view and pass finish on, or the appearance transitions begun above
  // would stay open.
  switch (style) {
    case ModalTransitionStyle::CoverVertical:
      container->addSubview(shown);
      // Set outside the animation block, this is the starting position: a frame of height 480 at y
      // 0 starts at y 480 and slides up to 0.
      shown->setFrame(frame.offsetBy(0, frame.height()));
      // The block captures locals by reference, so it may run only before this function returns;
      // finish holds its own copies and may run later.
      View::animateWithDuration(durationFor(style), 0, AnimationOptionCurveEaseOut, [&] { shown->setFrame(frame); }, finish);
      break;
    case ModalTransitionStyle::CrossDissolve:
      container->addSubview(shown);
      shown->setAlpha(0);
      View::animateWithDuration(durationFor(style), [&] { shown->setAlpha(1); }, finish);
      break;
    case ModalTransitionStyle::FlipHorizontal:
      View::transitionWithView(*container, durationFor(style), AnimationOptionTransitionFlipFromRight,
                               [&] { container->addSubview(shown); }, finish);
      break;
  }
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
  assertMainThread("ViewController::dismissViewControllerAnimated");
  ViewController* host = presented_ ? this : presenting_;
  // A child asks the controller it lies in, which presented for it.
  if (!host) {
    ViewController* root = rootAncestor();
    if (root != this && root->presented_) host = root;
  }
  if (!host || !host->presented_) {
    // Having nothing to dismiss counts as done, so the completion still runs.
    if (completion) completion();
    return;
  }
  // A strong reference, because finish resets presented_, which may be the last other one, and
  // then goes on using the controller.
  std::shared_ptr<ViewController> shownController = host->presented_;
  // Whatever the presented controller presents goes with it.
  if (shownController->presented_) shownController->dismissViewControllerAnimated(false);
  std::shared_ptr<View> shown = shownController->view();
  View* container = shown->superview();
  std::shared_ptr<View> hostView = host->view();
  // Skipped while the host's view still has a superview, as when the dismissal comes before the
  // presentation has finished.
  if (container && !hostView->superview()) {
    // The host takes the place the covering screen had (the window may have turned meanwhile),
    // keeping its own transform.
    hostView->setCenter(shown->center());
    // Only the size is taken over: host bounds of (0, 20, 320, 480) under a cover of 480 by 320
    // become (0, 20, 480, 320).
    hostView->setBounds(Rect(hostView->bounds().x(), hostView->bounds().y(), shown->bounds().width(), shown->bounds().height()));
    // Placed below the cover, so it shows as the cover slides or fades away.
    container->insertSubviewBelow(hostView, shown.get());
  }
  shownController->beginAppearanceTransition(false, animated);
  host->beginAppearanceTransition(true, animated);
  std::weak_ptr<ViewController> weakHost = host->weak_from_this();
  auto finish = [weakHost, shownController, shown, completion](bool) {
    auto host = weakHost.lock();
    // When two dismissals overlap, the first finish clears presented_ and the second stops here,
    // so the did calls are not repeated.
    if (!host || host->presented_ != shownController) return;
    shown->removeFromSuperview();
    // Cleared before the did calls and the completion, so these can present another controller at
    // once.
    host->presented_.reset();
    shownController->presenting_ = nullptr;
    shownController->endAppearanceTransition();
    host->endAppearanceTransition();
    if (completion) completion();
  };
  // A view without a superview has nothing to animate in, so the state is settled directly.
  if (!animated || !container) {
    finish(true);
    return;
  }
  ModalTransitionStyle style = shownController->modalTransitionStyle_;
  Rect frame = shown->frame();
  switch (style) {
    case ModalTransitionStyle::CoverVertical:
      View::animateWithDuration(durationFor(style), 0, AnimationOptionCurveEaseIn,
                                [&] { shown->setFrame(frame.offsetBy(0, frame.height())); }, finish);
      break;
    case ModalTransitionStyle::CrossDissolve:
      View::animateWithDuration(durationFor(style), [&] { shown->setAlpha(0); }, [shown, finish](bool f) {
        // The view may be presented again, and the CoverVertical style does not set alpha, so a
        // view left at 0 would come back invisible.
        shown->setAlpha(1);
        finish(f);
      });
      break;
    case ModalTransitionStyle::FlipHorizontal:
      View::transitionWithView(*container, durationFor(style), AnimationOptionTransitionFlipFromLeft,
                               [&] { shown->removeFromSuperview(); }, finish);
      break;
  }
}

}  // namespace platform
