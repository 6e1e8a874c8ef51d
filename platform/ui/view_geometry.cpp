// Geometry of views: frames and bounds, conversion between coordinate systems, autoresizing
// and layout passes.
#include <array>

#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/ui/view.hpp"
#include "platform/ui/view_controller.hpp"
#include "platform/ui/window.hpp"

namespace platform {

void View::setFrame(const Rect& frame) {
  assertMainThread("View::setFrame");
  Size old = bounds().size;
  layer_->setFrame(frame);
  // Compared after the layer has taken the frame, because under a transform the bounds size need
  // not equal the frame size. A pure move leaves the size alone and causes no layout.
  if (bounds().size != old) boundsSizeChanged(old);
}

void View::setBounds(const Rect& bounds) {
  assertMainThread("View::setBounds");
  Size old = this->bounds().size;
  layer_->setBounds(bounds);
  // Only the size counts here: moving the origin from (0, 0) to (0, 50) shifts what is shown
  // without resizing the subviews.
  if (bounds.size != old) boundsSizeChanged(old);
}

void View::boundsSizeChanged(Size oldSize) {
  if (autoresizesSubviews_) resizeSubviewsWithOldSize(oldSize);
  setNeedsLayout();
}

void View::resizeSubviewsWithOldSize(Size oldSize) {
  Size newSize = bounds().size;
  // The loop runs over a copy, so changes to subviews_ during the calls cannot invalidate it.
  auto children = subviews_;
  for (auto& s : children) s->autoresize(oldSize, newSize);
}

namespace {

// Shares `delta` among the flexible parts of one axis (margin before, size, margin after) in
// proportion to their current lengths, or evenly when they are all zero.
std::array<double, 3> distribute(std::array<double, 3> parts, std::array<bool, 3> flexible, double delta) {
  double total = 0;
  int count = 0;
  for (int i = 0; i < 3; ++i) {
    if (!flexible[i]) continue;
    total += parts[i];
    ++count;
  }
  if (count == 0) {
    parts[2] += delta;  // a fixed layout keeps its leading margin and size
    return parts;
  }
  for (int i = 0; i < 3; ++i) {
    if (!flexible[i]) continue;
    // Parts of 10, 100 and 10 with the last two flexible and a delta of 22 become 10, 120 and 12,
    // since 100 of the flexible 110 takes 20 and 10 takes 2. A total of zero or less is shared
    // evenly, which also avoids a division by zero.
    parts[i] += total > 0 ? delta * parts[i] / total : delta / count;
  }
  return parts;
}

}  // namespace

void View::autoresize(Size oldSuperSize, Size newSuperSize) {
  unsigned mask = autoresizingMask_;
  if (mask == ViewAutoresizingNone) return;
  Rect f = frame();
  // The three parts add up to the old superview width, so after distribute() they add up to the
  // new one.
  auto h = distribute({f.minX(), f.width(), oldSuperSize.width - f.maxX()},
                      {(mask & ViewAutoresizingFlexibleLeftMargin) != 0, (mask & ViewAutoresizingFlexibleWidth) != 0,
                       (mask & ViewAutoresizingFlexibleRightMargin) != 0},
                      newSuperSize.width - oldSuperSize.width);
  auto v = distribute({f.minY(), f.height(), oldSuperSize.height - f.maxY()},
                      {(mask & ViewAutoresizingFlexibleTopMargin) != 0, (mask & ViewAutoresizingFlexibleHeight) != 0,
                       (mask & ViewAutoresizingFlexibleBottomMargin) != 0},
                      newSuperSize.height - oldSuperSize.height);
  // A shrinking superview can push a size below zero: a width of 20 between fixed margins, with
  // the superview going from 100 to 50, gives 20 - 50 = -30, which becomes 0.
  Rect next(h[0], v[0], std::max(0.0, h[1]), std::max(0.0, v[1]));
  if (next != f) setFrame(next);
}

AffineTransform View::transformToSuperview() const {
  Rect b = bounds();
  Point anchor = layer_->anchorPoint();
  Point position = layer_->position();
  // Moves the anchor to the origin, applies the transform there, then moves it to the layer's
  // position, so turning and scaling happen about the anchor. With bounds of 100 by 50, anchor
  // (0.5, 0.5), position (200, 100) and no transform, (0, 0) goes to (-50, -25) and then to (150,
  // 75).
  return AffineTransform::translation(-(b.origin.x + anchor.x * b.size.width), -(b.origin.y + anchor.y * b.size.height))
      .concat(transform())
      .concat(AffineTransform::translation(position.x, position.y));
}

AffineTransform View::transformToRoot() const {
  AffineTransform t;
  // Ends at the view without a superview, whose own transform is left out; root coordinates are
  // that view's bounds coordinates. Conversions between two views therefore make sense only when
  // both share a root.
  for (const View* v = this; v->superview_; v = v->superview_) t = t.concat(v->transformToSuperview());
  return t;
}

Point View::convertPointToView(Point point, const View* view) const {
  Point inRoot = transformToRoot().apply(point);
  if (!view) return inRoot;
  return view->transformToRoot().inverted().apply(inRoot);
}

Point View::convertPointFromView(Point point, const View* view) const {
  Point inRoot = view ? view->transformToRoot().apply(point) : point;
  return transformToRoot().inverted().apply(inRoot);
}

Rect View::convertRectToView(const Rect& rect, const View* view) const {
  AffineTransform t = transformToRoot();
  // The transforms are combined before the rectangle is mapped, since a stop at an upright
  // rectangle in root coordinates could enlarge the result for rotated views.
  if (view) t = t.concat(view->transformToRoot().inverted());
  return t.apply(rect);
}

Rect View::convertRectFromView(const Rect& rect, const View* view) const {
  AffineTransform t = view ? view->transformToRoot() : AffineTransform();
  t = t.concat(transformToRoot().inverted());
  return t.apply(rect);
}

void View::setNeedsLayout() {
  assertMainThread("View::setNeedsLayout");
  needsLayout_ = true;
  markDisplayCycle();
}

void View::layoutIfNeeded() {
  assertMainThread("View::layoutIfNeeded");
  // Keeps this view alive while its own layout code reorganises the tree.
  if (needsLayout_) {
    // Cleared before the callbacks, so a setNeedsLayout() made during layout stays set and gets
    // another pass.
    needsLayout_ = false;
    if (owner_) owner_->viewWillLayoutSubviews();
    layoutSubviews();
    if (owner_) owner_->viewDidLayoutSubviews();
  }
  auto children = subviews_;
  for (auto& s : children) s->layoutIfNeeded();
}

void View::sizeToFit() {
  Size fitted = sizeThatFits(bounds().size);
  Rect f = frame();
  setFrame(Rect(f.origin, fitted));
}

void View::markDisplayCycle() {
  // One flag for all views: the first request schedules a flush and later ones join it. It is
  // reset before the flush runs, so requests made during the flush schedule a new one.
  static bool scheduled = false;
  if (scheduled || !RunLoop::isMainThread()) return;
  scheduled = true;
  RunLoop::main().perform([] {
    scheduled = false;
    flushPendingLayout();
  });
}

void flushPendingLayout() {
  for (Window* window : Window::allWindows()) window->layoutIfNeeded();
}

}  // namespace platform
