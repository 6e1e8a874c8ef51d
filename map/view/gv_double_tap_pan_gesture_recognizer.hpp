#pragma once
// Double-tap-and-drag zoom: a second tap whose finger moves (or stays down 0.5 s) begins the
// gesture; every move then reports how far the finger went down from where the second tap
// landed, and lifting it ends the gesture. The target hears each move with the recogniser and
// the end with null, through the main queue (after the touch event that caused it), and turns
// the distance into a scale: dragging down 80 points halves the map's scale, up doubles it.
//
// Anything else fails it at once (a second finger, a first tap that moves) or soon (a single tap
// fails it 0.25 s after lifting, so the single-tap recogniser may have the tap). Main thread only.
#include <functional>

#include "platform/foundation/run_loop.hpp"
#include "platform/ui/gesture_recognizer.hpp"

class GVDoubleTapPanGestureRecognizer : public platform::GestureRecognizer {
 public:
  // The recogniser while the drag runs; null once it ended.
  using Action = std::function<void(GVDoubleTapPanGestureRecognizer*)>;

  static constexpr double kSingleTapSeconds = 0.25;
  static constexpr double kHoldSeconds = 0.5;

  // `target` is the view whose coordinates the distance is measured in; it is not kept alive.
  GVDoubleTapPanGestureRecognizer(platform::View* target, Action action);
  ~GVDoubleTapPanGestureRecognizer() override;

  void touchesBegan(const platform::TouchSet& touches, const platform::Event* event) override;
  void touchesMoved(const platform::TouchSet& touches, const platform::Event* event) override;
  void touchesEnded(const platform::TouchSet& touches, const platform::Event* event) override;
  void touchesCancelled(const platform::TouchSet& touches, const platform::Event* event) override;
  void reset() override;

  void resetTapCount() { continueTapCount_ = 0; }
  int tapCount() const { return continueTapCount_; }
  // Points dragged downward since the second tap landed (negative: upward).
  float getMoveDistance() const { return moveDistance_; }
  // The map's continuous scale when the last touch began.
  float getPreScale() const { return preScale_; }

 private:
  void triggerSingleTap();
  void triggerDoubleTapPan();
  void cancelPending() { platform::RunLoop::main().cancelPerforms(this); }
  void fail();
  // Sends the action through the main queue; `withSelf` false sends null.
  void sendAction(bool withSelf);

  platform::View* target_;
  Action action_;
  platform::Point doubleTapStartPoint_;
  int continueTapCount_ = 0;
  float moveDistance_ = 0;
  float preScale_ = 1;
};
