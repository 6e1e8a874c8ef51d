/*
 * Recognizes a press with a timer started once the required fingers are down. Only that timer
 * moves the state to Began; extra fingers, too much movement or a lift before then cancel it and
 * fail the gesture.
 */
#include "platform/ui/long_press_gesture_recognizer.hpp"

#include <cmath>

namespace platform {

LongPressGestureRecognizer::~LongPressGestureRecognizer() { timer_.cancel(); }

void LongPressGestureRecognizer::touchesBegan(const TouchSet&, const Event*) {
  if (numberOfTouches() > touchesRequired_) {
    timer_.cancel();
    setState(isActive() ? GestureRecognizerStateCancelled : GestureRecognizerStateFailed);
    return;
  }
  if (numberOfTouches() < touchesRequired_) return;
  start_ = locationInView(nullptr);
  // Weak, so a waiting timer does not keep the recognizer alive.
  std::weak_ptr<GestureRecognizer> weak = weak_from_this();
  timer_ = RunLoop::main().performAfterDelay(this, minimumPressDuration_, [weak] {
    if (auto self = weak.lock(); self && self->state() == GestureRecognizerStatePossible) {
      self->setState(GestureRecognizerStateBegan);
    }
  });
}

void LongPressGestureRecognizer::touchesMoved(const TouchSet&, const Event*) {
  Point p = locationInView(nullptr);
  if (state() == GestureRecognizerStatePossible) {
    // With the default 10, a move of (6, 8) is exactly 10 and passes. After Began, distance no
    // longer matters.
    if (std::hypot(p.x - start_.x, p.y - start_.y) > allowableMovement_) {
      timer_.cancel();
      setState(GestureRecognizerStateFailed);
    }
  } else if (isActive()) {
    setState(GestureRecognizerStateChanged);
  }
}

void LongPressGestureRecognizer::touchesEnded(const TouchSet&, const Event*) {
  timer_.cancel();
  // The first finger to lift ends the gesture, even when several are required.
  setState(isActive() ? GestureRecognizerStateEnded : GestureRecognizerStateFailed);
}

void LongPressGestureRecognizer::touchesCancelled(const TouchSet&, const Event*) {
  timer_.cancel();
  setState(isActive() ? GestureRecognizerStateCancelled : GestureRecognizerStateFailed);
}

void LongPressGestureRecognizer::reset() { timer_.cancel(); }

}  // namespace platform
