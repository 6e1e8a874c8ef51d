#pragma once
// Swipes: the required number of fingers moving quickly and mostly straight in an allowed
// direction. Recognised (discrete) once they have gone far enough. Main thread only.
#include "platform/ui/gesture_recognizer.hpp"

namespace platform {

enum SwipeGestureRecognizerDirection : unsigned {
  SwipeGestureRecognizerDirectionRight = 1u << 0,
  SwipeGestureRecognizerDirectionLeft = 1u << 1,
  SwipeGestureRecognizerDirectionUp = 1u << 2,
  SwipeGestureRecognizerDirectionDown = 1u << 3,
};

class SwipeGestureRecognizer : public GestureRecognizer {
 public:
  static constexpr double kMinimumDistance = 50;  // points along the direction
  static constexpr double kMaximumDuration = 0.5;  // seconds from the fingers going down

  using GestureRecognizer::GestureRecognizer;

  unsigned direction() const { return direction_; }
  void setDirection(unsigned direction) { direction_ = direction; }
  size_t numberOfTouchesRequired() const { return touchesRequired_; }
  void setNumberOfTouchesRequired(size_t n) { touchesRequired_ = n < 1 ? 1 : n; }

  void touchesBegan(const TouchSet& touches, const Event* event) override;
  void touchesMoved(const TouchSet& touches, const Event* event) override;
  void touchesEnded(const TouchSet& touches, const Event* event) override;
  void touchesCancelled(const TouchSet& touches, const Event* event) override;
  void reset() override;

 private:
  unsigned direction_ = SwipeGestureRecognizerDirectionRight;
  size_t touchesRequired_ = 1;
  Point start_;
  double startTime_ = 0;
  bool complete_ = false;  // all required fingers are down
};

}  // namespace platform
