/*
 * Follows the required number of fingers from where they were when the last one landed, and judges
 * the swipe while they move, not when they lift. touchesBegan arms the tracking, touchesMoved
 * recognises or fails it, and reset disarms it for the next try.
 */
#include "platform/ui/swipe_gesture_recognizer.hpp"

#include <cmath>

#include "platform/foundation/clock.hpp"

namespace platform {

void SwipeGestureRecognizer::touchesBegan(const TouchSet&, const Event*) {
  if (numberOfTouches() > touchesRequired_) {
    setState(GestureRecognizerStateFailed);
    return;
  }
  if (numberOfTouches() == touchesRequired_) {
    complete_ = true;
    start_ = locationInView(nullptr);
    // Time runs from the last required finger, not the first.
    startTime_ = Clock::current()->monotonicTime();
  }
}

void SwipeGestureRecognizer::touchesMoved(const TouchSet&, const Event*) {
  if (!complete_ || state() != GestureRecognizerStatePossible) return;
  if (Clock::current()->monotonicTime() - startTime_ > kMaximumDuration) {
    setState(GestureRecognizerStateFailed);
    return;
  }
  Point p = locationInView(nullptr);
  double dx = p.x - start_.x, dy = p.y - start_.y;
  unsigned moved = 0;
  double along = 0, across = 0;
  if (std::abs(dx) >= std::abs(dy)) {
    moved = dx > 0 ? SwipeGestureRecognizerDirectionRight : SwipeGestureRecognizerDirectionLeft;
    along = std::abs(dx);
    across = std::abs(dy);
  } else {
    moved = dy > 0 ? SwipeGestureRecognizerDirectionDown : SwipeGestureRecognizerDirectionUp;
    along = std::abs(dy);
    across = std::abs(dx);
  }
  // Shorter moves are not judged yet, so an early wobble in a wrong direction does no harm.
  if (along < kMinimumDistance) return;
  // With right allowed, 60 across and 20 down passes, since 20 is within half of 60; 60 and 35
  // fails.
  if (!(direction_ & moved) || across > along / 2) {
    setState(GestureRecognizerStateFailed);
    return;
  }
  setState(GestureRecognizerStateRecognized);
}

void SwipeGestureRecognizer::touchesEnded(const TouchSet&, const Event*) {
  if (state() == GestureRecognizerStatePossible) setState(GestureRecognizerStateFailed);
}

void SwipeGestureRecognizer::touchesCancelled(const TouchSet&, const Event*) { setState(GestureRecognizerStateFailed); }

void SwipeGestureRecognizer::reset() {
  complete_ = false;
  startTime_ = 0;
}

}  // namespace platform
