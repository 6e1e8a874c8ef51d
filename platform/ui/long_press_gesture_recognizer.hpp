#pragma once
// Long presses: the required fingers held still for the minimum duration. Began then, Changed
// as they move, Ended when they lift. Main thread only.
#include "platform/foundation/run_loop.hpp"
#include "platform/ui/gesture_recognizer.hpp"

namespace platform {

class LongPressGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  ~LongPressGestureRecognizer() override;

  double minimumPressDuration() const { return minimumPressDuration_; }
  void setMinimumPressDuration(double seconds) { minimumPressDuration_ = seconds; }
  size_t numberOfTouchesRequired() const { return touchesRequired_; }
  void setNumberOfTouchesRequired(size_t n) { touchesRequired_ = n < 1 ? 1 : n; }
  double allowableMovement() const { return allowableMovement_; }
  void setAllowableMovement(double points) { allowableMovement_ = points; }

  void touchesBegan(const TouchSet& touches, const Event* event) override;
  void touchesMoved(const TouchSet& touches, const Event* event) override;
  void touchesEnded(const TouchSet& touches, const Event* event) override;
  void touchesCancelled(const TouchSet& touches, const Event* event) override;
  void reset() override;

 private:
  double minimumPressDuration_ = 0.5;
  size_t touchesRequired_ = 1;
  double allowableMovement_ = 10;
  Point start_;
  PerformHandle timer_;
};

}  // namespace platform
