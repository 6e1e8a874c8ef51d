/*
 * Turns the distance between two fingers into a scale and its rate of change. The second finger
 * going down fixes the starting distance, each move is measured against it, and the gesture begins
 * once the distance has changed by kHysteresis. reset() puts the base scale back to 1, from which
 * the next pinch starts.
 */
#include "platform/ui/pinch_gesture_recognizer.hpp"

#include <cmath>

#include "platform/foundation/clock.hpp"

namespace platform {

double PinchGestureRecognizer::spread() const {
  // With a finger missing this gives the starting distance, so scale() comes out as baseScale_.
  if (numberOfTouches() < 2) return initialSpread_;
  Point a = locationOfTouch(0, nullptr), b = locationOfTouch(1, nullptr);
  return std::hypot(a.x - b.x, a.y - b.y);
}

double PinchGestureRecognizer::scale() const {
  if (initialSpread_ <= 0) return baseScale_;
  // Fingers 100 points apart at the start and 150 now give 1.5; after setScale(1) there, 300 gives
  // 2.
  return baseScale_ * spread() / initialSpread_;
}

void PinchGestureRecognizer::setScale(double scale) {
  baseScale_ = scale;
  initialSpread_ = spread();
  lastScale_ = scale;
}

void PinchGestureRecognizer::touchesBegan(const TouchSet& touches, const Event*) {
  if (numberOfTouches() > 2) {
    for (auto& t : touches) ignoreTouch(t);
    return;
  }
  if (numberOfTouches() == 2) {
    initialSpread_ = spread();
    lastTime_ = Clock::current()->monotonicTime();
    lastScale_ = baseScale_;
  }
}

void PinchGestureRecognizer::touchesMoved(const TouchSet&, const Event*) {
  if (numberOfTouches() < 2 || initialSpread_ <= 0) return;
  double now = Clock::current()->monotonicTime();
  double s = scale();
  // Two moves at the same clock time keep the last velocity instead of dividing by zero.
  if (now > lastTime_) velocity_ = (s - lastScale_) / (now - lastTime_);
  lastScale_ = s;
  lastTime_ = now;
  if (state() == GestureRecognizerStatePossible) {
    if (std::abs(spread() - initialSpread_) >= kHysteresis) setState(GestureRecognizerStateBegan);
  } else if (isActive()) {
    setState(GestureRecognizerStateChanged);
  }
}

void PinchGestureRecognizer::touchesEnded(const TouchSet& touches, const Event*) {
  if (isActive()) {
    setState(GestureRecognizerStateEnded);
  } else if (numberOfTouches() <= touches.size()) {
    setState(GestureRecognizerStateFailed);
  }
}

void PinchGestureRecognizer::touchesCancelled(const TouchSet&, const Event*) {
  setState(isActive() ? GestureRecognizerStateCancelled : GestureRecognizerStateFailed);
}

void PinchGestureRecognizer::reset() {
  initialSpread_ = 0;
  baseScale_ = 1;
  velocity_ = 0;
  lastScale_ = 1;
}

}  // namespace platform
