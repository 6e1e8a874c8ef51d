#pragma once
// Finger movements as timed touch changes, for scripts and tests: a tap (of one or two fingers,
// once or twice), a press, a one-finger drag and
// a two-finger gesture about a centre (a pinch when the distance changes, a rotation when the
// angle does, both at once when both do). Times are seconds from the gesture's start; every
// gesture takes its touch identifiers from the counter it is given, so two gestures never share
// a finger. Any thread.
#include <cstdint>
#include <vector>

#include "platform/graphics/geometry.hpp"
#include "platform/ui/touch_dispatcher.hpp"

namespace platform {

struct TimedTouches {
  double atSeconds = 0;
  std::vector<TouchInput> inputs;
};

// Steps a moving gesture is cut into: one per display frame, at least one.
int gestureSteps(double durationSeconds);

std::vector<TimedTouches> tapGesture(Point location, uint64_t& nextIdentifier);
// Two taps at a point, the second well within a double tap's pause after the first.
std::vector<TimedTouches> doubleTapGesture(Point location, uint64_t& nextIdentifier);
// Two fingers `kTwoFingerTapSpread` points apart about `centre`, side by side, down and up.
inline constexpr double kTwoFingerTapSpread = 40;
std::vector<TimedTouches> twoFingerTapGesture(Point centre, uint64_t& nextIdentifier);
// A finger held still at a point, lifted after `durationSeconds`.
std::vector<TimedTouches> pressGesture(Point location, double durationSeconds, uint64_t& nextIdentifier);
std::vector<TimedTouches> dragGesture(Point from, Point to, double durationSeconds, uint64_t& nextIdentifier);
// Two fingers on opposite sides of `centre`, `distance` points apart, along `angleDegrees`
// (clockwise from the x axis, as the screen's y grows downwards).
std::vector<TimedTouches> twoFingerGesture(Point centre, double fromDistance, double toDistance,
                                           double fromAngleDegrees, double toAngleDegrees, double durationSeconds,
                                           uint64_t& nextIdentifier);

}  // namespace platform
