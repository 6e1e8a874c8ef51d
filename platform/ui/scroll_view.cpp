/*
 * Scrolls content by moving the origin of the view's bounds, which is the content offset.
 * handlePan follows the finger and, on release, chooses between coasting, springing back and
 * animating to a target; handlePinch scales the view the delegate names. One display link drives
 * all motion through step() until finishMotion() pauses it and tells the delegate. Delegate calls
 * may come back into the setters in the middle of this, which is why endingDrag_ and
 * programmaticMoves_ exist and why state is settled before the delegate hears of it.
 */
#include "platform/ui/scroll_view.hpp"

#include <algorithm>
#include <cmath>

#include "platform/foundation/clock.hpp"
#include "platform/ui/control.hpp"

namespace platform {

namespace {

constexpr double kRubberBandFactor = 0.5;  // share of a drag past the edge that moves the content
constexpr double kSpringStiffness = 180;   // of the spring that brings content back inside
constexpr double kRestingSpeed = 8;        // points per second under which motion stops
constexpr double kFlashSeconds = 1.0;

double now() { return Clock::current()->monotonicTime(); }


}  // namespace

// The scroll view's drag recogniser: a pan that also reports fingers going down and up, so a
// touch stops coasting at once, before it is known to be a drag.
class ScrollViewPanGestureRecognizer : public PanGestureRecognizer {
 public:
  std::function<void()> onTouchDown;
  std::function<void()> onTouchesUp;
  void touchesBegan(const TouchSet& touches, const Event* event) override {
    // Runs before the pan sees the touch, so coasting has stopped by the time a drag can begin.
    if (onTouchDown) onTouchDown();
    PanGestureRecognizer::touchesBegan(touches, event);
  }
  void touchesEnded(const TouchSet& touches, const Event* event) override {
    PanGestureRecognizer::touchesEnded(touches, event);
    // Reported only when the touches now ending cover all those the recogniser counts.
    if (onTouchesUp && numberOfTouches() <= touches.size()) onTouchesUp();
  }
  void touchesCancelled(const TouchSet& touches, const Event* event) override {
    PanGestureRecognizer::touchesCancelled(touches, event);
    if (onTouchesUp) onTouchesUp();
  }
};

ScrollView::ScrollView(const Rect& frame) : View(frame) {
  setClipsToBounds(true);
  auto pan = std::make_shared<ScrollViewPanGestureRecognizer>();
  pan->onTouchDown = [this] {
    tracking_ = true;
    // A touch stops coasting and page settling; an animation started by setContentOffset runs on
    // until a drag or pinch begins.
    if (decelerating_) stopMotion();
  };
  pan->onTouchesUp = [this] {
    // Clears the flag for a touch that never became a drag; handlePan clears it for a drag.
    if (!dragging_) tracking_ = false;
  };
  pan_ = pan;
  pan_->addTarget(this, [this](GestureRecognizer&) { handlePan(); });
  addGestureRecognizer(pan_);
  pinch_ = std::make_shared<PinchGestureRecognizer>();
  pinch_->addTarget(this, [this](GestureRecognizer&) { handlePinch(); });
  addGestureRecognizer(pinch_);
}

ScrollView::~ScrollView() {
  // The recognisers may live on in another view; they must not call back into this one.
  if (auto* pan = dynamic_cast<ScrollViewPanGestureRecognizer*>(pan_.get())) {
    pan->onTouchDown = nullptr;
    pan->onTouchesUp = nullptr;
  }
  pan_->removeTarget(this);
  pinch_->removeTarget(this);
  // The link's callback captures this view, so it must not fire again; the same holds for the
  // delayed redraw of flashScrollIndicators.
  if (link_) link_->invalidate();
  RunLoop::main().cancelPerforms(this);
}

// Geometry ------------------------------------------------------------------------------------

bool ScrollView::scrollsHorizontally() const {
  // Content that fits exactly does not scroll: 300 wide with insets of 10 on each side in a view
  // of 320 gives false, unless bouncing is forced.
  return alwaysBounceHorizontal_ || contentSize_.width + contentInset_.left + contentInset_.right > bounds().width();
}

bool ScrollView::scrollsVertically() const {
  return alwaysBounceVertical_ || contentSize_.height + contentInset_.top + contentInset_.bottom > bounds().height();
}

// A top inset of 64 makes the smallest offset -64, which shows the content's top 64 points down.
Point ScrollView::minimumContentOffset() const { return {-contentInset_.left, -contentInset_.top}; }

Point ScrollView::maximumContentOffset() const {
  Point min = minimumContentOffset();
  // Never below the minimum: content 200 high in a view of 568 without insets gives 0, not -368.
  // std::clamp in clampedOffset relies on this order.
  return {std::max(min.x, contentSize_.width + contentInset_.right - bounds().width()),
          std::max(min.y, contentSize_.height + contentInset_.bottom - bounds().height())};
}

Point ScrollView::clampedOffset(Point offset) const {
  Point min = minimumContentOffset(), max = maximumContentOffset();
  return {std::clamp(offset.x, min.x, max.x), std::clamp(offset.y, min.y, max.y)};
}

Point ScrollView::rubberBanded(Point offset) const {
  Point inside = clampedOffset(offset);
  Point result = inside;
  if (bounces_) {
    // With a maximum of 300, a drag to 340 shows 320. An axis that does not scroll stays at its
    // clamped value.
    if (scrollsHorizontally()) result.x = inside.x + (offset.x - inside.x) * kRubberBandFactor;
    if (scrollsVertically()) result.y = inside.y + (offset.y - inside.y) * kRubberBandFactor;
  }
  return result;
}

void ScrollView::applyContentOffset(Point offset) {
  Rect b = bounds();
  // An unchanged offset ends here, so the delegate hears only of real moves.
  if (b.origin == offset) return;
  b.origin = offset;
  // The bounds change first, so the hook and the delegate already read the new offset.
  setBounds(b);
  contentOffsetDidChange();
  setNeedsDisplay();
  if (auto d = delegate()) d->scrollViewDidScroll(*this);
}

void ScrollView::setContentOffset(Point offset, bool animated) {
  // Counted even when the offset stays the same, so handlePan can tell that the delegate called
  // in.
  ++programmaticMoves_;
  stopMotion();
  if (dragging_ && !animated) {
    // A drag under way goes on from the new offset (a panel that takes over part of the drag).
    dragStartOffset_ = offset;
    // The drag start and the finger's travel are reset together; otherwise the travel so far would
    // be applied again on the next move.
    pan_->setTranslation({0, 0}, this);
  }
  // An animated move to the present offset starts no motion and so brings no end-of-animation
  // call.
  if (!animated || offset == contentOffset()) {
    applyContentOffset(offset);
    return;
  }
  animationFrom_ = contentOffset();
  animationTo_ = offset;
  animationStart_ = now();
  animationDuration_ = kScrollAnimationDuration;
  animationIsPaging_ = false;
  startMotion(Motion::Animating);
}

void ScrollView::setContentSize(Size size) {
  if (size == contentSize_) return;
  contentSize_ = size;
  setNeedsLayout();
  setNeedsDisplay();
}

void ScrollView::setContentInset(EdgeInsets insets) {
  // A resting view moves back into the new range (a refresh header animates its inset away
  // after loading, and the content follows); while a finger or the coasting moves it, or while
  // a drag is being ended, the spring brings it back instead.
  contentInset_ = insets;
  // endingDrag_ matters because dragging_ is already false and no motion has started while the
  // delegate is told of the drag's end.
  if (!dragging_ && !endingDrag_ && motion_ == Motion::None) {
    Point clamped = clampedOffset(contentOffset());
    if (!(clamped == contentOffset())) applyContentOffset(clamped);
  }
}

void ScrollView::scrollRectToVisible(const Rect& rect, bool animated) {
  Rect visible = bounds();
  Point target = visible.origin;
  // The far edge is brought in first and the near edge then wins. With 0 to 100 visible, a
  // rectangle from 150 to 180 gives 80, while one from 150 to 300, too long to fit, gives 150 and
  // shows its start.
  if (rect.maxX() > visible.maxX()) target.x = rect.maxX() - visible.width();
  if (rect.x() < target.x) target.x = rect.x();
  if (rect.maxY() > visible.maxY()) target.y = rect.maxY() - visible.height();
  if (rect.y() < target.y) target.y = rect.y();
  setContentOffset(clampedOffset(target), animated);
}

void ScrollView::setScrollEnabled(bool enabled) {
  scrollEnabled_ = enabled;
  pan_->setEnabled(enabled);
}

void ScrollView::scrollToTop() {
  if (!scrollsToTop_) return;
  auto d = delegate();
  if (d && !d->scrollViewShouldScrollToTop(*this)) return;
  setContentOffset({contentOffset().x, minimumContentOffset().y}, true);
  if (d) d->scrollViewDidScrollToTop(*this);
}

// Indicators ----------------------------------------------------------------------------------

void ScrollView::flashScrollIndicators() {
  // Visibility is a comparison with the clock, so a second redraw is scheduled for the end of the
  // period; without it the indicators would stay on a view at rest.
  flashUntil_ = now() + kFlashSeconds;
  setNeedsDisplay();
  RunLoop::main().performAfterDelay(this, kFlashSeconds, [this] { setNeedsDisplay(); });
}

bool ScrollView::areScrollIndicatorsVisible() const {
  return dragging_ || motion_ != Motion::None || now() < flashUntil_;
}

void ScrollView::drawOverSubviews(BitmapContext& context, const Rect&) {
  if (!areScrollIndicatorsVisible()) return;
  // Drawing is in bounds coordinates, which move with the offset, so the bars are placed from the
  // bounds' own origin.
  Rect b = bounds();
  context.save();
  context.setFillColor(Color::black().withAlpha(0.45));
  constexpr double kThickness = 3, kMargin = 2, kMinimumLength = 20;
  if (showsVerticalIndicator_ && contentSize_.height > b.height()) {
    double track = b.height() - indicatorInsets_.top - indicatorInsets_.bottom - 2 * kMargin;
    // In a view 104 high without insets the track is 100. Content of 208 gives a bar of 50, and at
    // offset 52 it starts 25 down the track.
    double length = std::max(kMinimumLength, track * b.height() / contentSize_.height);
    double range = std::max(1.0, contentSize_.height - b.height());
    // Clamped, so the bar stays on its track while the content is pulled past an edge.
    double t = std::clamp((b.y() + contentInset_.top) / range, 0.0, 1.0);
    context.fillRoundedRect(Rect(b.maxX() - kThickness - kMargin - indicatorInsets_.right,
                                 b.y() + indicatorInsets_.top + kMargin + (track - length) * t, kThickness, length),
                            kThickness / 2);
  }
  if (showsHorizontalIndicator_ && contentSize_.width > b.width()) {
    double track = b.width() - indicatorInsets_.left - indicatorInsets_.right - 2 * kMargin;
    double length = std::max(kMinimumLength, track * b.width() / contentSize_.width);
    double range = std::max(1.0, contentSize_.width - b.width());
    double t = std::clamp((b.x() + contentInset_.left) / range, 0.0, 1.0);
    context.fillRoundedRect(Rect(b.x() + indicatorInsets_.left + kMargin + (track - length) * t,
                                 b.maxY() - kThickness - kMargin - indicatorInsets_.bottom, length, kThickness),
                            kThickness / 2);
  }
  context.restore();
}

// Dragging ------------------------------------------------------------------------------------

bool ScrollView::touchesShouldCancelInContentView(View* view) { return dynamic_cast<Control*>(view) == nullptr; }

bool ScrollView::gestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
  if (&recognizer == pan_.get()) {
    if (!scrollEnabled_) return false;
    View* touched = nullptr;
    if (!pan_->trackedTouches().empty()) touched = pan_->trackedTouches().front()->view();
    // Decided anew for each drag from the view first touched: a Control keeps its touches, while
    // other views, or none, lose them to the scrolling if canCancelContentTouches_ allows it.
    pan_->setCancelsTouchesInView(canCancelContentTouches_ && touchesShouldCancelInContentView(touched));
    return true;
  }
  // A pinch needs a view to zoom and a range to zoom in.
  if (&recognizer == pinch_.get()) return zoomView() != nullptr && maximumZoomScale_ > minimumZoomScale_;
  return View::gestureRecognizerShouldBegin(recognizer);
}

void ScrollView::handlePan() {
  auto state = pan_->state();
  if (state == GestureRecognizerStateBegan) {
    stopMotion();
    tracking_ = true;
    dragging_ = true;
    lockedAxis_ = 0;
    dragStartOffset_ = contentOffset();
    // Drops the travel that was needed to recognise the pan, so the content does not jump as the
    // drag begins. Later moves are all measured from dragStartOffset_.
    pan_->setTranslation({0, 0}, this);
    if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
    setNeedsDisplay();
    return;
  }
  if (!dragging_) return;
  if (state == GestureRecognizerStateChanged) {
    Point t = pan_->translationInView(this);
    // Both axes follow until the finger is more than 4 points away; then the larger one is kept
    // for the rest of the drag, 1 for horizontal and 2 for vertical. A move of 3, 4 locks to
    // vertical.
    if (directionalLock_ && lockedAxis_ == 0 && std::hypot(t.x, t.y) > 4) {
      lockedAxis_ = std::abs(t.x) > std::abs(t.y) ? 1 : 2;
    }
    // Subtracted because the offset falls as the finger moves right or down.
    Point wanted{dragStartOffset_.x - (scrollsHorizontally() && lockedAxis_ != 2 ? t.x : 0),
                 dragStartOffset_.y - (scrollsVertically() && lockedAxis_ != 1 ? t.y : 0)};
    // The wanted offset is computed from the drag's start each time, so the halving past an edge
    // does not build up from move to move.
    applyContentOffset(rubberBanded(wanted));
    return;
  }
  // Ended or cancelled.
  tracking_ = false;
  dragging_ = false;
  Point v = pan_->velocityInView(this);
  Point velocity{scrollsHorizontally() && lockedAxis_ != 2 ? -v.x : 0,
                 scrollsVertically() && lockedAxis_ != 1 ? -v.y : 0};
  // A cancelled drag is not a flick, so the content only settles.
  if (state == GestureRecognizerStateCancelled) velocity = {};
  auto d = delegate();

  // Where coasting at the deceleration rate would come to rest (the sum of its per-millisecond steps).
  double reach = decelerationRate_ / (1 - decelerationRate_) / 1000;
  // A rate of 0.998 gives a reach of 0.499, so 1000 points per second coast for 499 points.
  Point coasted{contentOffset().x + velocity.x * reach, contentOffset().y + velocity.y * reach};
  Point target = pagingEnabled_ ? pageTarget(velocity) : clampedOffset(coasted);
  // A separate copy, so that a target changed by the delegate can be told from the computed one. A
  // change replaces coasting with an animation to that target.
  Point declaredTarget = target;
  if (d) d->scrollViewWillEndDragging(*this, velocity, declaredTarget);

  bool outside = !(clampedOffset(contentOffset()) == contentOffset());
  bool fast = std::hypot(velocity.x, velocity.y) >= kMinimumCoastingSpeed;
  bool willDecelerate;
  if (pagingEnabled_ || !(declaredTarget == target)) {
    animationFrom_ = contentOffset();
    animationTo_ = clampedOffset(declaredTarget);
    willDecelerate = !(animationTo_ == contentOffset());
  } else {
    // Content outside its range must move back even when the finger left slowly.
    willDecelerate = outside || fast;
  }
  // While set, setContentInset leaves the offset alone, so the content can spring back instead of
  // jumping.
  endingDrag_ = true;
  if (d) d->scrollViewDidEndDraggingWillDecelerate(*this, willDecelerate);
  endingDrag_ = false;
  if (!willDecelerate) {
    // A delegate that changed the inset may have left the content outside the new range.
    Point inside = clampedOffset(contentOffset());
    if (!(inside == contentOffset())) applyContentOffset(inside);
    setNeedsDisplay();
    return;
  }
  decelerating_ = true;
  decelerationTarget_ = pagingEnabled_ || !(declaredTarget == target) ? animationTo_ : clampedOffset(coasted);
  // The count is compared rather than the offset, since an animated move made by the delegate has
  // not changed the offset yet. Going on would overwrite that move.
  const unsigned movesBefore = programmaticMoves_;
  if (d) d->scrollViewWillBeginDecelerating(*this);
  if (programmaticMoves_ != movesBefore) {
    // The delegate moved the content itself (a panel snapping to a resting height).
    decelerating_ = false;
    return;
  }
  if (pagingEnabled_ || !(declaredTarget == target)) {
    animationStart_ = now();
    double distance = std::hypot(animationTo_.x - animationFrom_.x, animationTo_.y - animationFrom_.y);
    double speed = std::hypot(velocity.x, velocity.y);
    // As fast as the finger left, within reason.
    animationDuration_ = std::clamp(speed > 0 ? 2.0 * distance / speed : 0.35, 0.15, 0.45);
    animationIsPaging_ = true;
    startMotion(Motion::Animating);
  } else {
    velocity_ = velocity;
    startMotion(Motion::Decelerating);
  }
}

Point ScrollView::pageTarget(Point velocity) const {
  Size page = bounds().size;
  Point start = dragStartOffset_, here = contentOffset();
  auto axis = [](double offset, double startOffset, double speed, double pageLength) {
    // Avoids dividing by zero in a view without a size.
    if (pageLength <= 0) return offset;
    double startPage = std::round(startOffset / pageLength);
    double nearest = std::round(offset / pageLength);
    // A flick goes at most one page from where the drag began. With pages of 320 and a start at 0,
    // a release at 200 goes to 320, and so does one at 700.
    if (speed > kPageFlickSpeed) return std::min(startPage + 1, std::floor(offset / pageLength) + 1) * pageLength;
    if (speed < -kPageFlickSpeed) return std::max(startPage - 1, std::ceil(offset / pageLength) - 1) * pageLength;
    // Without a flick the nearest page wins: 200 rounds to page 1, 100 to page 0.
    return nearest * pageLength;
  };
  Point target{axis(here.x, start.x, velocity.x, page.width), axis(here.y, start.y, velocity.y, page.height)};
  // A last page that is not full stops at the largest offset instead of on a page boundary.
  return clampedOffset(target);
}

// Motion --------------------------------------------------------------------------------------

void ScrollView::startMotion(Motion motion) {
  motion_ = motion;
  // Starts the first step's interval here, so time spent at rest does not count as coasting.
  // step() subtracts this from the link's timestamps.
  lastFrame_ = now();
  if (!link_) {
    // The link is made at the first motion, then paused and resumed for later ones.
    link_ = DisplayLink::create([this](DisplayLink& link) { step(link.timestamp()); });
    link_->addToRunLoop(RunLoop::main());
  }
  link_->setPaused(false);
}

void ScrollView::stopMotion() {
  if (motion_ == Motion::None) return;
  // Passing false means a programmatic animation that is cut short sends no end-of-animation call.
  finishMotion(false);
}

void ScrollView::step(double timestamp) {
  if (motion_ == Motion::Decelerating) {
    // A frame stamped earlier than the start counts as no time, not as negative time.
    double dt = std::max(0.0, timestamp - lastFrame_);
    lastFrame_ = timestamp;
    stepDeceleration(dt);
  } else if (motion_ == Motion::Animating) {
    // Animations use the time itself rather than steps, so late frames do not make them longer.
    stepAnimation(timestamp);
  } else if (link_) {
    link_->setPaused(true);
  }
}

void ScrollView::stepDeceleration(double dt) {
  if (dt <= 0) return;
  Point offset = contentOffset();
  Point min = minimumContentOffset(), max = maximumContentOffset();
  // The rate applies per millisecond, so the power makes slowing independent of the frame rate:
  // 0.998 over 16 ms keeps about 0.97 of the speed.
  double keep = std::pow(decelerationRate_, dt * 1000);
  auto axis = [&](double& position, double& speed, double lo, double hi, bool enabled) {
    if (!enabled) {
      speed = 0;
      return;
    }
    // Negative before the low edge, positive past the high one, zero inside.
    double excess = position < lo ? position - lo : (position > hi ? position - hi : 0);
    if (excess == 0) {
      speed *= keep;
      position += speed * dt;
      // With bouncing on, the content may cross the edge here, and the spring takes over on the
      // next step.
      if (!bounces_ && (position < lo || position > hi)) {
        position = std::clamp(position, lo, hi);
        speed = 0;
      }
      return;
    }
    // Past the edge: a critically damped spring pulls the content back.
    double damping = 2 * std::sqrt(kSpringStiffness);
    // The new speed is used for the position at once, which keeps the spring steadier than using
    // the old one. Ten points past the edge at rest, a step of 0.01 s gives a speed of -18 and a
    // move of -0.18.
    speed += (-kSpringStiffness * excess - damping * speed) * dt;
    position += speed * dt;
    double after = position < lo ? position - lo : (position > hi ? position - hi : 0);
    // Close enough to the edge and slow enough, so it stops there instead of creeping for many
    // frames.
    if (std::abs(after) < 0.5 && std::abs(speed) < 30) {
      position = std::clamp(position, lo, hi);
      speed = 0;
    } else if (after != 0 && (after > 0) != (excess > 0)) {
      // One step carried the content across the whole range and out at the other side, which a
      // very short range allows; it stops at that edge.
      position = std::clamp(position, lo, hi);
      speed = 0;
    }
  };
  axis(offset.x, velocity_.x, min.x, max.x, scrollsHorizontally());
  axis(offset.y, velocity_.y, min.y, max.y, scrollsVertically());
  // Applies only inside the range, since the spring can be slow outside it and still have to pull.
  if (std::abs(velocity_.x) < kRestingSpeed && offset.x >= min.x && offset.x <= max.x) velocity_.x = 0;
  if (std::abs(velocity_.y) < kRestingSpeed && offset.y >= min.y && offset.y <= max.y) velocity_.y = 0;
  applyContentOffset(offset);
  // Both axes must be at rest and inside before the motion counts as finished.
  if (velocity_.x == 0 && velocity_.y == 0 && clampedOffset(offset) == offset) finishMotion(true);
}

void ScrollView::stepAnimation(double time) {
  // A duration of zero goes straight to the end.
  double t = animationDuration_ > 0 ? std::clamp((time - animationStart_) / animationDuration_, 0.0, 1.0) : 1;
  // Settling after a drag starts fast, carrying on from the finger; a programmatic move also
  // starts gently.
  double p = applyCurve(animationIsPaging_ ? AnimationCurve::EaseOut : AnimationCurve::EaseInOut, t);
  applyContentOffset({animationFrom_.x + (animationTo_.x - animationFrom_.x) * p,
                      animationFrom_.y + (animationTo_.y - animationFrom_.y) * p});
  if (t >= 1) finishMotion(true);
}

void ScrollView::finishMotion(bool completed) {
  Motion motion = motion_;
  // All state is cleared before the delegate is called, so a new motion it starts from the
  // callback is not wiped out.
  motion_ = Motion::None;
  velocity_ = {};
  if (link_) link_->setPaused(true);
  setNeedsDisplay();
  bool wasDecelerating = decelerating_;
  decelerating_ = false;
  auto d = delegate();
  if (!d) return;
  // Settling on a page also runs as an animation but has decelerating_ set, so it is reported as a
  // deceleration.
  if (wasDecelerating) {
    // Also when a new touch stops the coasting: the deceleration ended either way.
    d->scrollViewDidEndDecelerating(*this);
  } else if (motion == Motion::Animating && completed) {
    d->scrollViewDidEndScrollingAnimation(*this);
  }
}

// Zooming -------------------------------------------------------------------------------------

View* ScrollView::zoomView() {
  auto d = delegate();
  return d ? d->viewForZoomingInScrollView(*this) : nullptr;
}

void ScrollView::applyZoom(double scale) {
  View* view = zoomView();
  if (!view) return;
  zoomScale_ = scale;
  view->setTransform(AffineTransform::scaling(scale, scale));
  Rect f = view->frame();
  // Scaling about the centre moves the frame's corner, so the centre is shifted to bring the
  // corner back to 0, 0. A 100 by 100 view centred on 50, 50 has its corner at -50, -50 at scale
  // 2, and its centre becomes 100, 100.
  view->setCenter({view->center().x - f.x(), view->center().y - f.y()});
  // The frame includes the transform, so the scrolling range grows and shrinks with the zoom; the
  // offset is then clamped to it.
  contentSize_ = view->frame().size;
  setNeedsLayout();
  applyContentOffset(clampedOffset(contentOffset()));
  if (auto d = delegate()) d->scrollViewDidZoom(*this);
}

void ScrollView::setZoomScale(double scale, bool animated) {
  // The minimum scale must not exceed the maximum, as std::clamp requires.
  scale = std::clamp(scale, minimumZoomScale_, maximumZoomScale_);
  View* view = zoomView();
  if (!view) return;
  if (animated) {
    View::animateWithDuration(kScrollAnimationDuration, [&] { applyZoom(scale); });
  } else {
    applyZoom(scale);
  }
}

void ScrollView::zoomToRect(const Rect& rect, bool animated) {
  View* view = zoomView();
  if (!view || rect.isEmpty()) return;
  Size size = bounds().size;
  // The smaller ratio lets the whole rectangle fit: 100 by 50 in a view of 320 by 480 gives 3.2,
  // not 9.6.
  double scale = std::clamp(std::min(size.width / rect.width(), size.height / rect.height()), minimumZoomScale_,
                            maximumZoomScale_);
  auto change = [&] {
    applyZoom(scale);
    // The rectangle is in the view's unscaled coordinates, so its centre is multiplied by the
    // scale before it is placed in the middle.
    Point centre{rect.midX() * scale, rect.midY() * scale};
    applyContentOffset(clampedOffset({centre.x - size.width / 2, centre.y - size.height / 2}));
  };
  if (animated) {
    View::animateWithDuration(kScrollAnimationDuration, change);
  } else {
    change();
  }
  if (auto d = delegate()) d->scrollViewDidEndZooming(*this, view, zoomScale_);
}

void ScrollView::handlePinch() {
  View* view = zoomView();
  if (!view) return;
  auto d = delegate();
  switch (pinch_->state()) {
    case GestureRecognizerStateBegan:
      stopMotion();
      zooming_ = true;
      // The pinch's scale is relative to its start, so it multiplies this value: a start of 2 and
      // a pinch of 1.5 ask for 3.
      pinchStartScale_ = zoomScale_;
      if (d) d->scrollViewWillBeginZooming(*this, view);
      break;
    case GestureRecognizerStateChanged: {
      double wanted = pinchStartScale_ * pinch_->scale();
      double lo = minimumZoomScale_, hi = maximumZoomScale_;
      // With zoom bouncing the scale may pass the limits a little while the fingers are down.
      if (bouncesZoom_) {
        // Limits of 1 and 4 become 0.8 and 5 during the pinch.
        lo *= 0.8;
        hi *= 1.25;
      }
      applyZoom(std::clamp(wanted, lo, hi));
      break;
    }
    default:
      zooming_ = false;
      // setZoomScale clamps its argument, so passing the current scale animates back to the limit
      // that was passed. The delegate is then told the scale within the limits.
      if (zoomScale_ < minimumZoomScale_ || zoomScale_ > maximumZoomScale_) setZoomScale(zoomScale_, true);
      if (d) d->scrollViewDidEndZooming(*this, view, zoomScale_);
      break;
  }
}

}  // namespace platform
