/*
 * Counts finished taps until enough have been made. Touch-down checks the number of fingers and
 * their place and notes where each began; movement is measured from those points; the lift of the
 * last finger adds a tap, which either completes the gesture or starts the wait for the next. One
 * timer serves both the hold limit and that wait, so starting it cancels its previous use.
 */
#include "platform/ui/tap_gesture_recognizer.hpp"

#include <cmath>

#include "platform/ui/touch_dispatcher.hpp"

namespace platform {
namespace {
double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }
}  // namespace

TapGestureRecognizer::~TapGestureRecognizer() { failTimer_.cancel(); }

void TapGestureRecognizer::failLater(double seconds) {
  failTimer_.cancel();
  // The weak reference lets the recogniser die while the timer is pending without being kept alive
  // or touched afterwards.
  std::weak_ptr<GestureRecognizer> weak = weak_from_this();
  failTimer_ = RunLoop::main().performAfterDelay(this, seconds, [weak] {
    if (auto self = weak.lock(); self && self->state() == GestureRecognizerStatePossible && !self->isWaitingForFailure()) {
      self->setState(GestureRecognizerStateFailed);
    }
  });
}

void TapGestureRecognizer::touchesBegan(const TouchSet& touches, const Event*) {
  failTimer_.cancel();
  if (numberOfTouches() > static_cast<size_t>(touchesRequired_)) {
    setState(GestureRecognizerStateFailed);
    return;
  }
  for (auto& t : touches) {
    Point p = t->windowLocation();
    // Later taps are measured from the first finger of the first tap, so small shifts cannot add
    // up from tap to tap.
    if (tapsDone_ > 0 && distance(p, firstTapLocation_) > TouchDispatcher::kMultipleTapDistance) {
      setState(GestureRecognizerStateFailed);
      return;
    }
    if (tapsDone_ == 0 && starts_.empty()) firstTapLocation_ = p;
    starts_.push_back({t.get(), p});
  }
  touchesThisTap_ = std::max(touchesThisTap_, numberOfTouches());
  // A finger held down too long is a press, not a tap.
  failLater(1.5);
}

void TapGestureRecognizer::touchesMoved(const TouchSet& touches, const Event*) {
  for (auto& t : touches) {
    for (auto& [touch, start] : starts_) {
      if (touch == t.get() && distance(start, t->windowLocation()) > kAllowableMovement) {
        setState(GestureRecognizerStateFailed);
        return;
      }
    }
  }
}

void TapGestureRecognizer::touchesEnded(const TouchSet& touches, const Event*) {
  // With two fingers down and one lifting, one remains and the tap stays open. The min keeps the
  // unsigned subtraction from wrapping.
  size_t remaining = numberOfTouches() - std::min(numberOfTouches(), touches.size());
  if (remaining > 0) return;
  failTimer_.cancel();
  starts_.clear();
  if (touchesThisTap_ != static_cast<size_t>(touchesRequired_)) {
    setState(GestureRecognizerStateFailed);
    return;
  }
  touchesThisTap_ = 0;
  if (++tapsDone_ >= tapsRequired_) {
    setState(GestureRecognizerStateRecognized);
  } else {
    failLater(kMaximumTapInterval);
  }
}

void TapGestureRecognizer::touchesCancelled(const TouchSet&, const Event*) { setState(GestureRecognizerStateFailed); }

void TapGestureRecognizer::reset() {
  failTimer_.cancel();
  tapsDone_ = 0;
  touchesThisTap_ = 0;
  starts_.clear();
}

}  // namespace platform
