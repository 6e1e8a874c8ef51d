/*
 * Keeps the tree of views consistent while it changes, and answers questions that walk it. The
 * insert calls work out an index and go through attachSubview, which handles both new children and
 * moves; removeFromSuperview is the way out. Both wrap the change of links in will and did hooks,
 * with the old window read before the links change, because a window is found by climbing to the
 * root. Hit testing walks down the same tree, front to back, and the responder chain walks up it.
 */
#include "platform/ui/view.hpp"

#include <algorithm>

#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/ui/gesture_recognizer.hpp"
#include "platform/ui/view_controller.hpp"
#include "platform/ui/window.hpp"

namespace platform {

View::View() : View(Rect()) {}

View::View(const Rect& frame) : layer_(std::make_shared<Layer>()) {
  assertMainThread("View::View");
  layer_->setDelegate(this);
  layer_->setFrame(frame);
}

View::~View() {
  // Recognisers, subviews and the layer are shared and may outlive this view, so their plain
  // pointers back to it are cleared here.
  for (auto& recognizer : recognizers_) recognizer->view_ = nullptr;
  for (auto& subview : subviews_) subview->superview_ = nullptr;
  layer_->setDelegate(nullptr);
  // Animations in flight keep the layer; their completions still run.
  layer_->removeAllAnimations();
}

void View::setHidden(bool hidden) {
  assertMainThread("View::setHidden");
  layer_->setHidden(hidden);
}

View* View::viewWithTag(int tag) {
  // The view itself is tested before its children. Tags start at 0, so asking for 0 returns this
  // view if its tag was never set.
  if (tag_ == tag) return this;
  for (auto& subview : subviews_) {
    if (View* found = subview->viewWithTag(tag)) return found;
  }
  return nullptr;
}

const View* View::rootView() const {
  const View* v = this;
  while (v->superview_) v = v->superview_;
  return v;
}

Window* View::window() const {
  // A tree counts as being in a window only when its root is a Window; for any other root the cast
  // gives null.
  return dynamic_cast<Window*>(const_cast<View*>(rootView()));
}

bool View::isDescendantOfView(const View* view) const {
  for (const View* v = this; v; v = v->superview_) {
    if (v == view) return true;
  }
  return false;
}

// Finds the owner in the superview's list, so it gives null for a root view even if others hold a
// shared_ptr to it.
std::shared_ptr<View> View::retainedSelf() const {
  if (!superview_) return nullptr;
  for (auto& s : superview_->subviews_) {
    if (s.get() == this) return s;
  }
  return nullptr;
}

void View::notifyWindowChange(Window* oldWindow, Window* newWindow, bool before) {
  // Moves inside one window, or within a tree that has none, fire no window hooks. Otherwise the
  // parent is told before its children, in both the will and the did pass.
  if (oldWindow == newWindow) return;
  if (before) {
    willMoveToWindow(newWindow);
  } else {
    didMoveToWindow();
  }
  auto children = subviews_;  // hooks may change the tree
  for (auto& s : children) s->notifyWindowChange(oldWindow, newWindow, before);
}

void View::attachSubview(std::shared_ptr<View> view, size_t index) {
  // Refusing an ancestor, or the view itself, keeps the tree free of cycles; a cycle would make
  // rootView loop forever and the shared pointers own each other.
  if (!view || view.get() == this || isDescendantOfView(view.get())) return;
  View* raw = view.get();
  Window* oldWindow = raw->window();
  Window* newWindow = window();
  // A move within the same parent only changes the order, so the hooks are skipped and just the
  // parent's layout is requested.
  bool sameParent = raw->superview_ == this;
  if (!sameParent) {
    raw->willMoveToSuperview(this);
    raw->notifyWindowChange(oldWindow, newWindow, true);
  }
  if (raw->superview_) {
    // Moving within or between superviews keeps the view alive through `view`.
    View* old = raw->superview_;
    auto it = std::find_if(old->subviews_.begin(), old->subviews_.end(),
                           [raw](const auto& s) { return s.get() == raw; });
    if (it != old->subviews_.end()) {
      if (old != this) old->willRemoveSubview(raw);
      size_t oldIndex = static_cast<size_t>(it - old->subviews_.begin());
      old->subviews_.erase(it);
      // The index was computed with the view still in the list, so erasing an earlier slot shifts
      // it down by one. Adding A again to [A, B, C] asks for index 3; A leaves slot 0, the index
      // becomes 2, and the result is [B, C, A].
      if (old == this && oldIndex < index) --index;
    }
  }
  index = std::min(index, subviews_.size());
  subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), std::move(view));
  raw->superview_ = this;
  if (!sameParent) {
    raw->didMoveToSuperview();
    raw->notifyWindowChange(oldWindow, newWindow, false);
    didAddSubview(raw);
    raw->setNeedsLayout();
  }
  setNeedsLayout();
}

void View::addSubview(std::shared_ptr<View> view) {
  assertMainThread("View::addSubview");
  attachSubview(std::move(view), subviews_.size());
}

void View::insertSubview(std::shared_ptr<View> view, size_t index) {
  assertMainThread("View::insertSubview");
  attachSubview(std::move(view), index);
}

void View::insertSubviewAbove(std::shared_ptr<View> view, const View* sibling) {
  assertMainThread("View::insertSubviewAbove");
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [sibling](const auto& s) { return s.get() == sibling; });
  // An unknown sibling puts the view in front of all others; insertSubviewBelow puts it at the
  // back in that case.
  size_t index = it == subviews_.end() ? subviews_.size() : static_cast<size_t>(it - subviews_.begin()) + 1;
  attachSubview(std::move(view), index);
}

void View::insertSubviewBelow(std::shared_ptr<View> view, const View* sibling) {
  assertMainThread("View::insertSubviewBelow");
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [sibling](const auto& s) { return s.get() == sibling; });
  size_t index = it == subviews_.end() ? 0 : static_cast<size_t>(it - subviews_.begin());
  attachSubview(std::move(view), index);
}

void View::removeFromSuperview() {
  assertMainThread("View::removeFromSuperview");
  View* parent = superview_;
  if (!parent) return;
  // Keeps this view alive until the hooks are done, even when the superview held the last owner.
  std::shared_ptr<View> keepAlive = retainedSelf();
  // Must be read before detaching, since afterwards the climb to the root would stop at this view.
  Window* oldWindow = window();
  willMoveToSuperview(nullptr);
  notifyWindowChange(oldWindow, nullptr, true);
  parent->willRemoveSubview(this);
  detachFromSuperview();
  didMoveToSuperview();
  notifyWindowChange(oldWindow, nullptr, false);
  parent->setNeedsLayout();
  if (isFirstResponder()) resignFirstResponder();
}

// Needs a superview, as the parent is dereferenced unchecked. The owning pointer is moved out
// before the erase, so if it is the last one, the view is destroyed only after the list is whole
// again.
void View::detachFromSuperview() {
  View* parent = superview_;
  superview_ = nullptr;
  auto& list = parent->subviews_;
  auto it = std::find_if(list.begin(), list.end(), [this](const auto& s) { return s.get() == this; });
  if (it != list.end()) {
    auto keep = std::move(*it);
    list.erase(it);
  }
}

void View::bringSubviewToFront(const View* view) {
  assertMainThread("View::bringSubviewToFront");
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [view](const auto& s) { return s.get() == view; });
  if (it == subviews_.end()) return;
  // Moves one element to the end and keeps the order of the rest: with B chosen, [A, B, C, D]
  // becomes [A, C, D, B].
  std::rotate(it, it + 1, subviews_.end());
}

void View::sendSubviewToBack(const View* view) {
  assertMainThread("View::sendSubviewToBack");
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [view](const auto& s) { return s.get() == view; });
  if (it == subviews_.end()) return;
  // The mirror image: with C chosen, [A, B, C, D] becomes [C, A, B, D].
  std::rotate(subviews_.begin(), it, it + 1);
}

void View::exchangeSubviews(size_t first, size_t second) {
  assertMainThread("View::exchangeSubviews");
  if (first >= subviews_.size() || second >= subviews_.size()) return;
  std::swap(subviews_[first], subviews_[second]);
}

bool View::pointInside(Point point, const Event*) const { return bounds().contains(point); }

View* View::hitTest(Point point, const Event* event) {
  if (isHidden() || !userInteractionEnabled_ || alpha() < 0.01 || layer_->blocksInteraction()) return nullptr;
  // Tested before the children, so a subview reaching outside this view's bounds gets no touches
  // there unless pointInside is overridden.
  if (!pointInside(point, event)) return nullptr;
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    // The copy keeps the subview alive while its own hitTest, which may be overridden, runs.
    std::shared_ptr<View> subview = *it;
    // The inverse transform takes the point from this view's coordinates into the subview's, where
    // its bounds are tested.
    Point local = subview->transformToSuperview().inverted().apply(point);
    if (View* hit = subview->hitTest(local, event)) return hit;
  }
  return this;
}

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer) {
  assertMainThread("View::addGestureRecognizer");
  if (!recognizer) return;
  // A recogniser belongs to one view at a time, so it leaves its old view first. Adding it twice
  // to the same view changes nothing.
  if (recognizer->view_ && recognizer->view_ != this) recognizer->view_->removeGestureRecognizer(recognizer.get());
  if (std::find(recognizers_.begin(), recognizers_.end(), recognizer) != recognizers_.end()) return;
  recognizer->view_ = this;
  recognizers_.push_back(std::move(recognizer));
}

void View::removeGestureRecognizer(const GestureRecognizer* recognizer) {
  assertMainThread("View::removeGestureRecognizer");
  auto it = std::find_if(recognizers_.begin(), recognizers_.end(),
                         [recognizer](const auto& r) { return r.get() == recognizer; });
  if (it == recognizers_.end()) return;
  // Holds the recogniser past the erase, so that detachedFromView runs on a live object whose view
  // is already null.
  auto keep = *it;
  recognizers_.erase(it);
  keep->view_ = nullptr;
  keep->detachedFromView();
}

Responder* View::nextResponder() const {
  // A controller's root view passes events to the controller first, not straight to its superview.
  if (owner_) return owner_;
  return superview_;
}

ViewController* View::enclosingViewController() const {
  for (Responder* r = nextResponder(); r; r = r->nextResponder()) {
    if (auto* controller = dynamic_cast<ViewController*>(r)) return controller;
  }
  return nullptr;
}

}  // namespace platform
