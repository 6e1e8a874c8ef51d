#pragma once
// Pans: one or more fingers (between the minimum and maximum) moving more than a few points.
// Began once moved, Changed on every move, Ended when the fingers lift. The translation and the
// velocity are read in any view's coordinates; the translation can be reset (to take it in steps).
// Main thread only.
#include <deque>
#include <limits>

#include "platform/ui/gesture_recognizer.hpp"

namespace platform {

class PanGestureRecognizer : public GestureRecognizer {
 public:
  static constexpr double kHysteresis = 10;       // points moved before the pan begins
  static constexpr double kVelocityWindow = 0.1;  // seconds of movement the velocity averages

  using GestureRecognizer::GestureRecognizer;

  size_t minimumNumberOfTouches() const { return minimumTouches_; }
  void setMinimumNumberOfTouches(size_t n) { minimumTouches_ = n < 1 ? 1 : n; }
  size_t maximumNumberOfTouches() const { return maximumTouches_; }
  void setMaximumNumberOfTouches(size_t n) { maximumTouches_ = n; }

  Point translationInView(const View* view) const;
  void setTranslation(Point translation, const View* view);
  // Points per second.
  Point velocityInView(const View* view) const;

  void touchesBegan(const TouchSet& touches, const Event* event) override;
  void touchesMoved(const TouchSet& touches, const Event* event) override;
  void touchesEnded(const TouchSet& touches, const Event* event) override;
  void touchesCancelled(const TouchSet& touches, const Event* event) override;
  void reset() override;

 private:
  struct Sample {
    double time;
    Point location;
  };
  Point centroid() const { return locationInView(nullptr); }
  void rebase(Point newCentroid);
  void addSample(double time);

  size_t minimumTouches_ = 1;
  size_t maximumTouches_ = std::numeric_limits<size_t>::max();
  Point start_;        // window coordinates
  Point base_;         // translation carried over (window coordinates)
  bool started_ = false;
  std::deque<Sample> samples_;
};

}  // namespace platform
