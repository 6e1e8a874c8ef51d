/*
 * Turns the direction of the line between two fingers into a rotation and its speed. The second
 * finger going down fixes the starting angle, moves are measured from it, and the gesture begins
 * once the turn reaches kHysteresisRadians.
 */
#include "platform/ui/rotation_gesture_recognizer.hpp"

#include <cmath>
#include <numbers>

#include "platform/foundation/clock.hpp"

namespace platform {

double RotationGestureRecognizer::angle() const {
  if (numberOfTouches() < 2) return initialAngle_;
  Point a = locationOfTouch(0, nullptr), b = locationOfTouch(1, nullptr);
  // With y growing downwards, a second finger going from right of the first to below it turns from
  // 0 to pi/2, so clockwise is positive.
  return std::atan2(b.y - a.y, b.x - a.x);
}

double RotationGestureRecognizer::rotation() const {
  if (!tracking_) return baseRotation_;
  // The angle jumps at pi: going from 3.0 to -3.0 gives -6.0, which the loops bring to about 0.28.
  // The result stays within half a turn of baseRotation_.
  double d = angle() - initialAngle_;
  // The shorter way round.
  while (d > std::numbers::pi) d -= 2 * std::numbers::pi;
  while (d < -std::numbers::pi) d += 2 * std::numbers::pi;
  return baseRotation_ + d;
}

void RotationGestureRecognizer::setRotation(double radians) {
  baseRotation_ = radians;
  // With fewer than two fingers angle() returns initialAngle_, so this leaves it as it was.
  initialAngle_ = angle();
  lastRotation_ = radians;
}

void RotationGestureRecognizer::touchesBegan(const TouchSet& touches, const Event*) {
  if (numberOfTouches() > 2) {
    for (auto& t : touches) ignoreTouch(t);
    return;
  }
  if (numberOfTouches() == 2) {
    initialAngle_ = angle();
    // A flag is needed since 0 is a valid starting angle and cannot mean that none is set.
    tracking_ = true;
    lastTime_ = Clock::current()->monotonicTime();
    lastRotation_ = baseRotation_;
  }
}

void RotationGestureRecognizer::touchesMoved(const TouchSet&, const Event*) {
  if (!tracking_ || numberOfTouches() < 2) return;
  double now = Clock::current()->monotonicTime();
  double r = rotation();
  if (now > lastTime_) velocity_ = (r - lastRotation_) / (now - lastTime_);
  lastRotation_ = r;
  lastTime_ = now;
  if (state() == GestureRecognizerStatePossible) {
    if (std::abs(r - baseRotation_) >= kHysteresisRadians) setState(GestureRecognizerStateBegan);
  } else if (isActive()) {
    setState(GestureRecognizerStateChanged);
  }
}

void RotationGestureRecognizer::touchesEnded(const TouchSet& touches, const Event*) {
  if (isActive()) {
    setState(GestureRecognizerStateEnded);
  } else if (numberOfTouches() <= touches.size()) {
    setState(GestureRecognizerStateFailed);
  }
}

void RotationGestureRecognizer::touchesCancelled(const TouchSet&, const Event*) {
  setState(isActive() ? GestureRecognizerStateCancelled : GestureRecognizerStateFailed);
}

void RotationGestureRecognizer::reset() {
  initialAngle_ = 0;
  baseRotation_ = 0;
  tracking_ = false;
  velocity_ = 0;
  lastRotation_ = 0;
}

}  // namespace platform
