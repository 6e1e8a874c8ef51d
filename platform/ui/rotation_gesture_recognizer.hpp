#pragma once
// Rotations: two fingers turning about each other. The rotation is in radians, clockwise on
// screen, since the gesture began (plus the rotation last set). Main thread only.
#include "platform/ui/gesture_recognizer.hpp"

namespace platform {

class RotationGestureRecognizer : public GestureRecognizer {
 public:
  static constexpr double kHysteresisRadians = 0.08;

  using GestureRecognizer::GestureRecognizer;

  double rotation() const;
  void setRotation(double radians);
  double velocity() const { return velocity_; }  // radians per second

  void touchesBegan(const TouchSet& touches, const Event* event) override;
  void touchesMoved(const TouchSet& touches, const Event* event) override;
  void touchesEnded(const TouchSet& touches, const Event* event) override;
  void touchesCancelled(const TouchSet& touches, const Event* event) override;
  void reset() override;

 private:
  double angle() const;

  double initialAngle_ = 0;
  double baseRotation_ = 0;
  bool tracking_ = false;
  double velocity_ = 0;
  double lastRotation_ = 0;
  double lastTime_ = 0;
};

}  // namespace platform
