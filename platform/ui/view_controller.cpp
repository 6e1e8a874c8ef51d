/*
 * Loads a controller's view on first use, keeps the tree of child controllers and passes rotation
 * and appearance calls through it. Parents own their children through shared pointers while the
 * links back are raw, so code that breaks a link must clear the back pointer too. Appearance is a
 * small state machine: beginAppearanceTransition() enters Appearing or Disappearing,
 * endAppearanceTransition() settles it, and both go on to the children whose views lie inside this
 * one.
 */
#include "platform/ui/view_controller.hpp"

#include <algorithm>

#include "platform/foundation/main_thread.hpp"
#include "platform/ui/layout_registry.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/screen.hpp"
#include "platform/ui/view.hpp"

namespace platform {

ViewController::~ViewController() {
  // The view, the children and the presented controller are shared and may outlive this object, so
  // their pointers back to it are cleared. The owner_ check spares a view that has since been
  // given to another controller.
  if (view_ && view_->owner_ == this) view_->owner_ = nullptr;
  for (auto& child : children_) child->parent_ = nullptr;
  if (presented_) presented_->presenting_ = nullptr;
}

std::shared_ptr<View> ViewController::view() {
  assertMainThread("ViewController::view");
  if (!view_ && !loadingView_) {
    // Stops recursion: a loadView() override that calls view() before setting one gets null back
    // instead of loading again.
    loadingView_ = true;
    loadView();
    // Reached when an override of loadView() set no view, so that viewDidLoad() still finds one.
    if (!view_) setView(std::make_shared<View>(Screen::mainScreen().applicationFrame()));
    loadingView_ = false;
    viewDidLoad();
  }
  return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
  assertMainThread("ViewController::setView");
  if (view_ && view_->owner_ == this) view_->owner_ = nullptr;
  view_ = std::move(view);
  if (view_) view_->owner_ = this;
}

void ViewController::loadView() {
  if (!nibName_.empty() && LayoutRegistry::shared().hasLayout(nibName_)) {
    setView(LayoutRegistry::shared().instantiate(nibName_, this));
    return;
  }
  auto plain = std::make_shared<View>(Screen::mainScreen().applicationFrame());
  plain->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  setView(std::move(plain));
}

bool ViewController::rotateToInterfaceOrientation(InterfaceOrientation orientation, double durationSeconds,
                                                  const std::function<void()>& relayout) {
  assertMainThread("ViewController::rotateToInterfaceOrientation");
  if (orientation == orientation_) return true;
  // The mask holds one bit per orientation, so value 2 is tested against 1u << 2, which is 4. All
  // three answers must agree, and they are asked for before the will calls, so a refusal leaves
  // orientation_ as it was.
  if (!shouldAutorotate() || !(supportedInterfaceOrientations() & (1u << orientation)) ||
      !shouldAutorotateToInterfaceOrientation(orientation)) {
    return false;
  }
  InterfaceOrientation from = orientation_;
  willRotateToInterfaceOrientation(orientation, durationSeconds);
  for (auto& child : children_) child->willRotateToInterfaceOrientation(orientation, durationSeconds);
  // Changed between the will and the did calls, so interfaceOrientation() gives the old value in
  // the first and the new one in the second. The children follow without being asked.
  orientation_ = orientation;
  for (auto& child : children_) child->orientation_ = orientation;
  if (relayout) relayout();
  willAnimateRotationToInterfaceOrientation(orientation, durationSeconds);
  for (auto& child : children_) child->didRotateFromInterfaceOrientation(from);
  didRotateFromInterfaceOrientation(from);
  return true;
}

void ViewController::addChildViewController(std::shared_ptr<ViewController> child) {
  assertMainThread("ViewController::addChildViewController");
  if (!child || child.get() == this) return;
  if (child->parent_ == this) return;
  // The old parent drops its reference here; `child` keeps the controller alive until it is pushed
  // below.
  if (child->parent_) child->removeFromParentViewController();
  child->willMoveToParentViewController(this);
  child->parent_ = this;
  children_.push_back(std::move(child));
  // The child says when it has finished moving: didMoveToParentViewController(parent).
}

void ViewController::removeFromParentViewController() {
  assertMainThread("ViewController::removeFromParentViewController");
  ViewController* parent = parent_;
  if (!parent) return;
  auto it = std::find_if(parent->children_.begin(), parent->children_.end(), [this](const auto& c) { return c.get() == this; });
  // The parent's list may hold the last reference, and without `keep` the erase could destroy this
  // controller while the function still uses it.
  std::shared_ptr<ViewController> keep;
  if (it != parent->children_.end()) {
    keep = *it;
    parent->children_.erase(it);
  }
  parent_ = nullptr;
  didMoveToParentViewController(nullptr);
}

NavigationController* ViewController::navigationController() const {
  for (ViewController* c = parent_; c; c = c->parent_) {
    if (auto* nav = dynamic_cast<NavigationController*>(c)) return nav;
  }
  return nullptr;
}

std::vector<ViewController*> ViewController::appearanceChildren() const {
  std::vector<ViewController*> result;
  if (!view_) return result;
  for (auto& child : children_) {
    // Reads view_ directly, because view() would load the view of a child that has not been shown
    // yet.
    if (child->view_ && child->view_->isDescendantOfView(view_.get())) result.push_back(child.get());
  }
  return result;
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
  assertMainThread("ViewController::beginAppearanceTransition");
  Appearance target = appearing ? Appearance::Appearing : Appearance::Disappearing;
  // Repeated calls are dropped so that callbacks do not double. A reversal midway passes:
  // Appearing becomes Disappearing and viewWillDisappear() runs without a viewDidAppear() before
  // it.
  if (appearance_ == target) return;
  if (appearing && appearance_ == Appearance::Appeared) return;
  if (!appearing && appearance_ == Appearance::Disappeared) return;
  appearance_ = target;
  // endAppearanceTransition() takes no argument; it reads this value for the did calls.
  appearanceAnimated_ = animated;
  if (appearing) {
    view();  // a controller about to appear has its view
    viewWillAppear(animated);
  } else {
    viewWillDisappear(animated);
  }
  for (ViewController* child : appearanceChildren()) child->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition() {
  if (appearance_ == Appearance::Appearing) {
    // Set before the callback, so isVisible() is already true inside viewDidAppear().
    appearance_ = Appearance::Appeared;
    viewDidAppear(appearanceAnimated_);
  } else if (appearance_ == Appearance::Disappearing) {
    appearance_ = Appearance::Disappeared;
    viewDidDisappear(appearanceAnimated_);
  } else {
    return;
  }
  for (ViewController* child : appearanceChildren()) child->endAppearanceTransition();
}

Responder* ViewController::nextResponder() const {
  if (view_ && view_->superview()) return view_->superview();
  if (presenting_) return presenting_;
  return parent_;
}

ViewController* ViewController::rootAncestor() {
  ViewController* c = this;
  while (c->parent_) c = c->parent_;
  return c;
}

}  // namespace platform
