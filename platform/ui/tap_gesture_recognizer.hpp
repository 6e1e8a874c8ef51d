#pragma once
// Taps: `numberOfTapsRequired` taps of `numberOfTouchesRequired` fingers each, every tap staying
// within a few points, the next one starting soon after the last lifted. Recognised when the
// last finger of the last tap lifts. Main thread only.
#include "platform/foundation/run_loop.hpp"
#include "platform/ui/gesture_recognizer.hpp"

namespace platform {

class TapGestureRecognizer : public GestureRecognizer {
 public:
  // Longest pause between taps, and how far a finger may move and still tap.
  static constexpr double kMaximumTapInterval = 0.35;
  static constexpr double kAllowableMovement = 10;

  using GestureRecognizer::GestureRecognizer;
  ~TapGestureRecognizer() override;

  int numberOfTapsRequired() const { return tapsRequired_; }
  void setNumberOfTapsRequired(int taps) { tapsRequired_ = taps < 1 ? 1 : taps; }
  int numberOfTouchesRequired() const { return touchesRequired_; }
  void setNumberOfTouchesRequired(int touches) { touchesRequired_ = touches < 1 ? 1 : touches; }

  void touchesBegan(const TouchSet& touches, const Event* event) override;
  void touchesMoved(const TouchSet& touches, const Event* event) override;
  void touchesEnded(const TouchSet& touches, const Event* event) override;
  void touchesCancelled(const TouchSet& touches, const Event* event) override;
  void reset() override;
  bool defersToControls() const override { return tapsRequired_ == 1 && touchesRequired_ == 1; }

 private:
  void failLater(double seconds);

  int tapsRequired_ = 1;
  int touchesRequired_ = 1;
  int tapsDone_ = 0;
  size_t touchesThisTap_ = 0;
  Point firstTapLocation_;
  std::vector<std::pair<const Touch*, Point>> starts_;
  PerformHandle failTimer_;
};

}  // namespace platform
