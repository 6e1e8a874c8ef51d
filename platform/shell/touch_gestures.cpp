/*
 * Builds finger gestures as lists of touch changes with their times, without sending them. A
 * gesture draws a fresh identifier for each finger from the caller's counter and uses it from
 * Began to Ended. Moving gestures add evenly spaced Moved steps between the two, with gestureSteps
 * setting how many. Two fingers share one entry, so they change at the same time.
 */
#include "platform/shell/touch_gestures.hpp"

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

// Also the pause between the last move of a drag or two-finger gesture and its lift.
constexpr double kTapHoldSeconds = 0.05;
constexpr double kDoubleTapPauseSeconds = 0.1;

Point lerp(Point a, Point b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

}  // namespace

int gestureSteps(double durationSeconds) {
  // NaN and infinity are sorted out first, since converting them to int is undefined.
  if (!std::isfinite(durationSeconds) || durationSeconds <= 0) return 1;
  // 0.25 s gives 15 steps, and 0.01 s rounds up to 1. From 100 s on the count stays at 6000, so
  // the steps lie further apart in time.
  return std::clamp(static_cast<int>(std::ceil(durationSeconds * 60)), 1, 6000);
}

std::vector<TimedTouches> tapGesture(Point location, uint64_t& nextIdentifier) {
  const uint64_t id = nextIdentifier++;
  return {{0, {{id, TouchPhase::Began, location}}}, {kTapHoldSeconds, {{id, TouchPhase::Ended, location}}}};
}

std::vector<TimedTouches> doubleTapGesture(Point location, uint64_t& nextIdentifier) {
  auto out = tapGesture(location, nextIdentifier);
  for (auto& step : tapGesture(location, nextIdentifier)) {
    // The second tap is built from zero and shifted by 0.15 s: the two go down at 0 and 0.15 and
    // lift at 0.05 and 0.2.
    step.atSeconds += kTapHoldSeconds + kDoubleTapPauseSeconds;
    out.push_back(std::move(step));
  }
  return out;
}

std::vector<TimedTouches> twoFingerTapGesture(Point centre, uint64_t& nextIdentifier) {
  const uint64_t first = nextIdentifier++;
  const uint64_t second = nextIdentifier++;
  // About x = 160 the fingers land at 140 and 180.
  const Point a{centre.x - kTwoFingerTapSpread / 2, centre.y}, b{centre.x + kTwoFingerTapSpread / 2, centre.y};
  return {{0, {{first, TouchPhase::Began, a}, {second, TouchPhase::Began, b}}},
          {kTapHoldSeconds, {{first, TouchPhase::Ended, a}, {second, TouchPhase::Ended, b}}}};
}

std::vector<TimedTouches> pressGesture(Point location, double durationSeconds, uint64_t& nextIdentifier) {
  const uint64_t id = nextIdentifier++;
  // A negative or non-finite time becomes 0; Began and Ended then share a time but stay separate
  // entries in that order.
  const double hold = std::isfinite(durationSeconds) ? std::max(0.0, durationSeconds) : 0.0;
  return {{0, {{id, TouchPhase::Began, location}}}, {hold, {{id, TouchPhase::Ended, location}}}};
}

std::vector<TimedTouches> dragGesture(Point from, Point to, double durationSeconds, uint64_t& nextIdentifier) {
  const uint64_t id = nextIdentifier++;
  const int steps = gestureSteps(durationSeconds);
  const double duration = std::max(0.0, std::isfinite(durationSeconds) ? durationSeconds : 0.0);
  std::vector<TimedTouches> out{{0, {{id, TouchPhase::Began, from}}}};
  // Starts at 1 because Began already stands at `from`. The last step has t = 1 and reaches `to`
  // at the full duration: 0.5 s gives 30 moves, the fifteenth halfway at 0.25 s. With no duration
  // the single move jumps there at time 0.
  for (int i = 1; i <= steps; ++i) {
    const double t = static_cast<double>(i) / steps;
    out.push_back({duration * t, {{id, TouchPhase::Moved, lerp(from, to, t)}}});
  }
  out.push_back({duration + kTapHoldSeconds, {{id, TouchPhase::Ended, to}}});
  return out;
}

std::vector<TimedTouches> twoFingerGesture(Point centre, double fromDistance, double toDistance,
                                           double fromAngleDegrees, double toAngleDegrees, double durationSeconds,
                                           uint64_t& nextIdentifier) {
  const uint64_t first = nextIdentifier++;
  const uint64_t second = nextIdentifier++;
  // Distance and angle change linearly with t, and the fingers sit half the distance either way
  // from the centre. About (160, 240), 100 points apart at 0 degrees, they are at (210, 240) and
  // (110, 240); at 90 degrees at (160, 290) and (160, 190).
  auto fingers = [&](double t) {
    const double half = (fromDistance + (toDistance - fromDistance) * t) / 2;
    const double angle = (fromAngleDegrees + (toAngleDegrees - fromAngleDegrees) * t) * M_PI / 180;
    const Point offset{half * std::cos(angle), half * std::sin(angle)};
    return std::pair{Point{centre.x + offset.x, centre.y + offset.y}, Point{centre.x - offset.x, centre.y - offset.y}};
  };
  const int steps = gestureSteps(durationSeconds);
  const double duration = std::max(0.0, std::isfinite(durationSeconds) ? durationSeconds : 0.0);
  auto [a0, b0] = fingers(0);
  std::vector<TimedTouches> out{{0, {{first, TouchPhase::Began, a0}, {second, TouchPhase::Began, b0}}}};
  for (int i = 1; i <= steps; ++i) {
    const double t = static_cast<double>(i) / steps;
    auto [a, b] = fingers(t);
    out.push_back({duration * t, {{first, TouchPhase::Moved, a}, {second, TouchPhase::Moved, b}}});
  }
  auto [a1, b1] = fingers(1);
  // Lifted where the last move left them, so the lift adds no movement.
  out.push_back({duration + kTapHoldSeconds, {{first, TouchPhase::Ended, a1}, {second, TouchPhase::Ended, b1}}});
  return out;
}

}  // namespace platform
