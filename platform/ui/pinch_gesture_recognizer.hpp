#pragma once
// Pinches: two fingers moving apart or together. The scale is the fingers' distance over their
// distance when the pinch began (times the scale last set); setting it re-bases, as handlers do
// to take the pinch in steps. Main thread only.
#include "platform/ui/gesture_recognizer.hpp"

namespace platform {

class PinchGestureRecognizer : public GestureRecognizer {
 public:
  static constexpr double kHysteresis = 8;  // points the finger distance changes before it begins

  using GestureRecognizer::GestureRecognizer;

  double scale() const;
  void setScale(double scale);
  // Scale per second.
  double velocity() const { return velocity_; }

  void touchesBegan(const TouchSet& touches, const Event* event) override;
  void touchesMoved(const TouchSet& touches, const Event* event) override;
  void touchesEnded(const TouchSet& touches, const Event* event) override;
  void touchesCancelled(const TouchSet& touches, const Event* event) override;
  void reset() override;

 private:
  double spread() const;

  double initialSpread_ = 0;
  double baseScale_ = 1;
  double velocity_ = 0;
  double lastScale_ = 1;
  double lastTime_ = 0;
};

}  // namespace platform
