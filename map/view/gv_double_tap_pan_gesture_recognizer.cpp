/*
 * Counts touches to tell a single tap, a double tap and a double tap that turns into a drag. The
 * first lift starts a timer that fails the gesture unless a second touch comes; the second touch
 * starts a hold timer, and either that timer or a move begins the drag. Beginning or failing
 * resets the count to 0, and the drag is then followed by state alone, with moves and the final
 * lift reported through the main queue.
 */
#include "map/view/gv_double_tap_pan_gesture_recognizer.hpp"

#include "map/view/gv_map_view.hpp"

using platform::GestureRecognizerStateBegan;
using platform::GestureRecognizerStateCancelled;
using platform::GestureRecognizerStateChanged;
using platform::GestureRecognizerStateEnded;
using platform::GestureRecognizerStateFailed;

GVDoubleTapPanGestureRecognizer::GVDoubleTapPanGestureRecognizer(platform::View* target, Action action)
    : target_(target), action_(std::move(action)) {}

// The timers capture this as a raw pointer, so they must be cancelled before the object goes.
GVDoubleTapPanGestureRecognizer::~GVDoubleTapPanGestureRecognizer() { cancelPending(); }

void GVDoubleTapPanGestureRecognizer::fail() {
  setState(GestureRecognizerStateFailed);
  continueTapCount_ = 0;
}

void GVDoubleTapPanGestureRecognizer::touchesBegan(const platform::TouchSet& touches, const platform::Event*) {
  ++continueTapCount_;
  if (!touches.empty()) doubleTapStartPoint_ = (*touches.begin())->locationInView(target_);
  GVMapView* map = GVMapView::defaultMapView();
  if (!map) map = dynamic_cast<GVMapView*>(target_);
  if (map) preScale_ = map->getScale();
  if (numberOfTouches() > 1) {
    cancelPending();
    fail();
    return;
  }
  if (continueTapCount_ == 2) {
    // Removes the single-tap timer left by the first lift, which would otherwise fail the gesture
    // during the hold.
    cancelPending();
    platform::RunLoop::main().performAfterDelay(this, kHoldSeconds, [this] { triggerDoubleTapPan(); });
  }
}

void GVDoubleTapPanGestureRecognizer::touchesMoved(const platform::TouchSet& touches, const platform::Event*) {
  if (numberOfTouches() > 1) {
    cancelPending();
    fail();
  } else if (continueTapCount_ == 2) {
    cancelPending();
    setState(GestureRecognizerStateBegan);
    continueTapCount_ = 0;
  } else if (continueTapCount_ == 1) {
    // The first finger moved: a pan, not a tap.
    cancelPending();
    fail();
  }
  if ((state() == GestureRecognizerStateBegan || state() == GestureRecognizerStateChanged) && !touches.empty()) {
    // Measured down the view: a start at y 200 and a finger now at 280 give 80, while a finger at
    // 120 gives -80.
    moveDistance_ = static_cast<float>((*touches.begin())->locationInView(target_).y - doubleTapStartPoint_.y);
    sendAction(true);
  }
}

void GVDoubleTapPanGestureRecognizer::touchesEnded(const platform::TouchSet&, const platform::Event*) {
  if (continueTapCount_ == 1) {
    platform::RunLoop::main().performAfterDelay(this, kSingleTapSeconds, [this] { triggerSingleTap(); });
  } else if (continueTapCount_ == 2 && state() != GestureRecognizerStateBegan) {
    // A plain double tap: the double-tap recogniser's.
    cancelPending();
    fail();
  } else if (state() == GestureRecognizerStateBegan || state() == GestureRecognizerStateChanged) {
    setState(GestureRecognizerStateEnded);
    continueTapCount_ = 0;
    sendAction(false);
  }
}

void GVDoubleTapPanGestureRecognizer::touchesCancelled(const platform::TouchSet&, const platform::Event*) {
  cancelPending();
  setState(GestureRecognizerStateCancelled);
}

void GVDoubleTapPanGestureRecognizer::reset() { continueTapCount_ = 0; }

void GVDoubleTapPanGestureRecognizer::triggerSingleTap() { fail(); }

void GVDoubleTapPanGestureRecognizer::triggerDoubleTapPan() {
  // The count is still 2 while the second finger rests unmoved; a move or a lift resets it.
  if (continueTapCount_ != 2) return;
  setState(GestureRecognizerStateBegan);
  continueTapCount_ = 0;
}

void GVDoubleTapPanGestureRecognizer::sendAction(bool withSelf) {
  if (!action_) return;
  std::weak_ptr<GestureRecognizer> weak = weak_from_this();
  // The action gets the recogniser, not the distance, so it reads the latest value when it runs.
  // The weak reference drops the call if the recogniser is gone by then.
  platform::RunLoop::main().perform([weak, withSelf] {
    auto self = std::static_pointer_cast<GVDoubleTapPanGestureRecognizer>(weak.lock());
    if (!self || !self->action_) return;
    self->action_(withSelf ? self.get() : nullptr);
  });
}
