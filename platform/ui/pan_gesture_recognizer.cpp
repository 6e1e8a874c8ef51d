#include "platform/ui/pan_gesture_recognizer.hpp"

#include <cmath>

#include "platform/foundation/clock.hpp"
#include "platform/ui/view.hpp"

namespace platform {
namespace {

// A vector in window coordinates seen in a view's coordinates (its transforms, not its offset).
Point vectorInView(Point v, const View* view) {
  if (!view) return v;
  Point a = view->convertPointFromView({0, 0}, nullptr);
  Point b = view->convertPointFromView(v, nullptr);
  return {b.x - a.x, b.y - a.y};
}

Point vectorFromView(Point v, const View* view) {
  if (!view) return v;
  Point a = view->convertPointToView({0, 0}, nullptr);
  Point b = view->convertPointToView(v, nullptr);
  return {b.x - a.x, b.y - a.y};
}

}  // namespace

Point PanGestureRecognizer::translationInView(const View* view) const {
  Point c = centroid();
  return vectorInView({base_.x + c.x - start_.x, base_.y + c.y - start_.y}, view);
}

void PanGestureRecognizer::setTranslation(Point translation, const View* view) {
  Point before = translationInView(nullptr);
  base_ = vectorFromView(translation, view);
  start_ = centroid();
  // The recent movement keeps its speed: the samples move with the translation.
  for (Sample& s : samples_) {
    s.location.x += base_.x - before.x;
    s.location.y += base_.y - before.y;
  }
}

Point PanGestureRecognizer::velocityInView(const View* view) const {
  if (samples_.size() < 2) return {0, 0};
  const Sample& last = samples_.back();
  // The oldest sample within the window, but at least the one before the last.
  size_t first = samples_.size() - 2;
  while (first > 0 && last.time - samples_[first - 1].time <= kVelocityWindow) --first;
  const Sample& from = samples_[first];
  double dt = last.time - from.time;
  if (dt <= 0) return {0, 0};
  return vectorInView({(last.location.x - from.location.x) / dt, (last.location.y - from.location.y) / dt}, view);
}

void PanGestureRecognizer::addSample(double time) {
  Point c = centroid();
  // Samples are kept in translation space so that fingers joining or leaving do not jump.
  samples_.push_back({time, {base_.x + c.x - start_.x, base_.y + c.y - start_.y}});
  while (samples_.size() > 2 && time - samples_[1].time > kVelocityWindow) samples_.pop_front();
}

void PanGestureRecognizer::rebase(Point newCentroid) {
  // Keeps the translation continuous when the set of fingers changes.
  Point old = samples_.empty() ? Point{base_.x, base_.y} : samples_.back().location;
  base_ = old;
  start_ = newCentroid;
}

void PanGestureRecognizer::touchesBegan(const TouchSet& touches, const Event* event) {
  if (numberOfTouches() > maximumTouches_) {
    if (isActive()) {
      for (auto& t : touches) ignoreTouch(t);
    } else {
      setState(GestureRecognizerStateFailed);
    }
    return;
  }
  double now = event && event->timestamp() > 0 ? event->timestamp() : Clock::current()->monotonicTime();
  if (numberOfTouches() == touches.size() && !started_) {
    start_ = centroid();
    base_ = {0, 0};
    samples_.clear();
    started_ = true;
  } else {
    rebase(centroid());
  }
  addSample(now);
}

void PanGestureRecognizer::touchesMoved(const TouchSet&, const Event*) {
  double now = Clock::current()->monotonicTime();
  addSample(now);
  if (state() == GestureRecognizerStatePossible) {
    Point t = translationInView(nullptr);
    if (numberOfTouches() >= minimumTouches_ && std::hypot(t.x, t.y) >= kHysteresis) setState(GestureRecognizerStateBegan);
  } else if (isActive()) {
    setState(GestureRecognizerStateChanged);
  }
}

void PanGestureRecognizer::touchesEnded(const TouchSet& touches, const Event*) {
  double now = Clock::current()->monotonicTime();
  addSample(now);
  size_t remaining = numberOfTouches() - std::min(numberOfTouches(), touches.size());
  if (isActive()) {
    if (remaining < minimumTouches_) setState(GestureRecognizerStateEnded);
    else {
      // The lifted finger leaves the centroid; the translation carries on from where it was.
      Point sum{0, 0};
      for (auto& t : trackedTouches()) {
        if (std::find(touches.begin(), touches.end(), t) != touches.end()) continue;
        sum.x += t->windowLocation().x;
        sum.y += t->windowLocation().y;
      }
      rebase({sum.x / static_cast<double>(remaining), sum.y / static_cast<double>(remaining)});
    }
  } else if (remaining == 0) {
    setState(GestureRecognizerStateFailed);
  }
}

void PanGestureRecognizer::touchesCancelled(const TouchSet&, const Event*) {
  if (isActive()) setState(GestureRecognizerStateCancelled);
  else setState(GestureRecognizerStateFailed);
}

void PanGestureRecognizer::reset() {
  started_ = false;
  samples_.clear();
  base_ = {0, 0};
}

}  // namespace platform
