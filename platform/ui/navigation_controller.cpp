/*
 * Keeps a stack of child controllers and shows the view of the last one in a container beside a
 * title bar. The push, pop and replace calls settle any running slide, edit the stack, then hand
 * the old and new top to one shared transition routine. That routine swaps the views and leaves
 * the closing steps in a stored callback, run at once without animation, or else when the slide
 * ends or the next change cuts it short. Stack changes made before the view is loaded move no
 * views; loading then places the current top.
 */
#include "platform/ui/navigation_controller.hpp"

#include <algorithm>

#include "platform/foundation/main_thread.hpp"
#include "platform/ui/screen.hpp"
#include "platform/ui/view.hpp"

namespace platform {

NavigationController::NavigationController(std::shared_ptr<ViewController> root) {
  if (root) {
    stack_.push_back(root);
    adopt(root);
  }
}

// A slide still pending is dropped here, not finished: its closing steps use this object.
NavigationController::~NavigationController() { finishTransition_ = nullptr; }

void NavigationController::adopt(const std::shared_ptr<ViewController>& controller) {
  // Controllers that stay on the stack through a replace come here again; the parent check keeps
  // them from being added twice.
  if (controller->parentViewController() == this) return;
  addChildViewController(controller);
  controller->didMoveToParentViewController(this);
}

ViewController* NavigationController::visibleViewController() const {
  ViewController* top = topViewController();
  if (top && top->presentedViewController()) return top->presentedViewController();
  return top;
}

NavigationController* NavigationController::navigationController() const { return ViewController::navigationController(); }

NavigationBar& NavigationController::navigationBar() {
  // The bar is made in loadView, so asking for the view first makes sure it exists.
  view();
  return *bar_;
}

Rect NavigationController::contentFrame() {
  Rect b = view()->bounds();
  if (barHidden_) return b;
  // With a 320 by 480 view and the bar shown, content gets y 44 and height 436.
  return Rect(b.x(), b.y() + NavigationBar::kHeight, b.width(), std::max(0.0, b.height() - NavigationBar::kHeight));
}

void NavigationController::loadView() {
  auto root = std::make_shared<View>(Screen::mainScreen().applicationFrame());
  root->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  // Must come before contentFrame below, which asks for this view's bounds.
  setView(root);
  bar_ = std::make_shared<NavigationBar>(Rect(0, 0, root->bounds().width(), NavigationBar::kHeight));
  bar_->setHidden(barHidden_);
  container_ = std::make_shared<View>(contentFrame());
  container_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  container_->setClipsToBounds(true);
  root->addSubview(container_);
  root->addSubview(bar_);
  if (ViewController* top = topViewController()) {
    std::shared_ptr<View> topView = top->view();
    topView->setFrame(container_->bounds());
    topView->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    container_->addSubview(topView);
    bar_->setTitle(top->title());
  }
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
  assertMainThread("NavigationController::setNavigationBarHidden");
  // Stored before the early return so that loadView can apply it later, and before contentFrame
  // reads it.
  barHidden_ = hidden;
  if (!isViewLoaded()) return;
  auto apply = [this, hidden] {
    bar_->setHidden(hidden);
    container_->setFrame(contentFrame());
  };
  if (animated) {
    View::animateWithDuration(0.2, apply);
  } else {
    apply();
  }
}

void NavigationController::finishRunningTransition() {
  if (!finishTransition_) return;
  // The callback is moved out before it runs, so a delegate that starts another change from inside
  // it finds no slide pending and cannot run it twice.
  auto finish = std::move(finishTransition_);
  finishTransition_ = nullptr;
  finish();
}

void NavigationController::transition(ViewController* from, const std::shared_ptr<ViewController>& to,
                                      Direction direction, bool animated,
                                      std::vector<std::shared_ptr<ViewController>> leaving) {
  finishRunningTransition();
  // The callback holds `from` as a raw pointer; this reference keeps a popped controller alive
  // until the slide is over.
  auto keepFrom = from ? from->weak_from_this().lock() : nullptr;
  bool visible = isVisible() && isViewLoaded();
  // Past this line `animated` implies a non-null `from` that differs from `to`, which the slide
  // code relies on.
  animated = animated && visible && from && from != to.get() && View::areAnimationsEnabled();
  if (auto d = delegate()) d->navigationControllerWillShowViewController(*this, *to, animated);
  if (visible) {
    if (from && from != to.get()) from->beginAppearanceTransition(false, animated);
    to->beginAppearanceTransition(true, animated);
  }
  std::shared_ptr<View> toView;
  if (isViewLoaded()) {
    toView = to->view();
    Rect content = container_->bounds();
    toView->setFrame(content);
    toView->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    View* fromView = from && from != to.get() && from->isViewLoaded() ? from->view().get() : nullptr;
    // On a pop the old view must stay on top, so that it uncovers the new one as it slides away.
    if (direction == Direction::Pop && fromView && fromView->superview() == container_.get()) {
      container_->insertSubviewBelow(toView, fromView);
    } else {
      container_->addSubview(toView);
    }
    bar_->setTitle(to->title());
  }

  auto finish = [this, from, keepFrom, to, visible, animated, leaving]() {
    Rect content = isViewLoaded() ? container_->bounds() : Rect();
    if (from && from != to.get() && from->isViewLoaded()) {
      // When a slide is cut short, its animations are still attached; removing them puts both
      // views at rest straight away.
      from->view()->layer().removeAllAnimations();
      from->view()->removeFromSuperview();
      // Undoes the slide's offset, so the view is in place if it is shown again.
      from->view()->setFrame(content);
    }
    if (to->isViewLoaded()) {
      to->view()->layer().removeAllAnimations();
      to->view()->setFrame(content);
    }
    if (visible) {
      if (from && from != to.get()) from->endAppearanceTransition();
      to->endAppearanceTransition();
    }
    for (auto& gone : leaving) {
      // A delegate or appearance call may have put a leaving controller back on the stack
      // meanwhile; such a one stays a child.
      if (std::find(stack_.begin(), stack_.end(), gone) == stack_.end()) gone->removeFromParentViewController();
    }
    if (auto d = delegate()) d->navigationControllerDidShowViewController(*this, *to, animated);
  };

  if (!animated || !toView) {
    finish();
    return;
  }
  View* fromView = from->view().get();
  double width = container_->bounds().width();
  Rect content = container_->bounds();
  // The old screen moves a third of the way while the new one covers it, as on the phone.
  if (direction == Direction::Push) {
    // At width 320 a push brings the new view from x 320 to 0 while the old one goes to about
    // -107; a pop runs the same paths backwards.
    toView->setFrame(content.offsetBy(width, 0));
  } else {
    toView->setFrame(content.offsetBy(-width / 3, 0));
  }
  // Stored before the animation starts, so that any later change can finish this slide early.
  finishTransition_ = finish;
  uint64_t serial = ++transitionSerial_;
  View::animateWithDuration(kTransitionSeconds, 0, AnimationOptionCurveEaseInOut,
      [&] {
        toView->setFrame(content);
        fromView->setFrame(direction == Direction::Push ? content.offsetBy(-width / 3, 0) : content.offsetBy(width, 0));
      },
      [weakSelf = weak_from_this(), serial](bool) {
        // Only the slide that is still the running one finishes it.
        auto self = std::static_pointer_cast<NavigationController>(weakSelf.lock());
        // The completion of a slide cut short can arrive during the next one; its older serial
        // then no longer matches, and the newer slide is left alone.
        if (self && serial == self->transitionSerial_) self->finishRunningTransition();
      });
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool animated) {
  assertMainThread("NavigationController::pushViewController");
  if (!controller || std::find(stack_.begin(), stack_.end(), controller) != stack_.end()) return;
  // Finished before the top is read, because the closing delegate call may itself change the
  // stack.
  finishRunningTransition();
  ViewController* from = topViewController();
  stack_.push_back(controller);
  adopt(controller);
  transition(from, controller, Direction::Push, animated, {});
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
  assertMainThread("NavigationController::popViewControllerAnimated");
  finishRunningTransition();
  // The root is never popped.
  if (stack_.size() <= 1) return nullptr;
  std::shared_ptr<ViewController> popped = stack_.back();
  stack_.pop_back();
  transition(popped.get(), stack_.back(), Direction::Pop, animated, {popped});
  return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(ViewController* controller,
                                                                                       bool animated) {
  assertMainThread("NavigationController::popToViewController");
  finishRunningTransition();
  auto it = std::find_if(stack_.begin(), stack_.end(), [controller](const auto& c) { return c.get() == controller; });
  // Nothing to pop when the controller is unknown or already on top.
  if (it == stack_.end() || it + 1 == stack_.end()) return {};
  // With A, B, C, D and B as the target, C and D are returned and a single slide goes from D to B.
  std::vector<std::shared_ptr<ViewController>> popped(it + 1, stack_.end());
  std::shared_ptr<ViewController> from = stack_.back();
  stack_.erase(it + 1, stack_.end());
  transition(from.get(), stack_.back(), Direction::Pop, animated, popped);
  return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewControllerAnimated(bool animated) {
  assertMainThread("NavigationController::popToRootViewControllerAnimated");
  if (stack_.empty()) return {};
  return popToViewController(stack_.front().get(), animated);
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated) {
  assertMainThread("NavigationController::setViewControllers");
  finishRunningTransition();
  controllers.erase(std::remove(controllers.begin(), controllers.end(), nullptr), controllers.end());
  std::shared_ptr<ViewController> oldTop = stack_.empty() ? nullptr : stack_.back();
  std::vector<std::shared_ptr<ViewController>> leaving;
  for (auto& c : stack_) {
    if (std::find(controllers.begin(), controllers.end(), c) == controllers.end()) leaving.push_back(c);
  }
  // Worked out while the old stack is still there: from A, B, C, setting A, B slides back, while
  // setting A, D slides forward.
  bool newTopWasOnStack = !controllers.empty() && std::find(stack_.begin(), stack_.end(), controllers.back()) != stack_.end();
  stack_ = std::move(controllers);
  for (auto& c : stack_) adopt(c);
  if (stack_.empty()) {
    // With no new top there is nothing to slide to, so the old view is taken out directly.
    if (oldTop && oldTop->isViewLoaded()) oldTop->view()->removeFromSuperview();
    for (auto& gone : leaving) gone->removeFromParentViewController();
    return;
  }
  // The same controller stays on top, so only those beneath it change and no appearance or
  // delegate calls are made here.
  if (stack_.back() == oldTop) {
    for (auto& gone : leaving) gone->removeFromParentViewController();
    return;
  }
  transition(oldTop.get(), stack_.back(), newTopWasOnStack ? Direction::Pop : Direction::Push, animated, leaving);
}

}  // namespace platform
