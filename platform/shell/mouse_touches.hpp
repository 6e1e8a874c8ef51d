#pragma once
// The mouse as fingers. A plain press is one finger. A press with the two-finger modifier held
// puts a second finger opposite the pointer, mirrored through the window's centre, so that
// dragging towards or away from the centre pinches and dragging around it rotates: the map's
// gestures can be tried with a mouse. Points are window points. Main thread only.
#include <cstdint>
#include <vector>

#include "platform/graphics/geometry.hpp"
#include "platform/ui/touch_dispatcher.hpp"

namespace platform {

class MouseTouches {
 public:
  explicit MouseTouches(Point centre) : centre_(centre) {}

  std::vector<TouchInput> press(Point at, bool twoFingers);
  // Nothing while no button is down.
  std::vector<TouchInput> move(Point at);
  std::vector<TouchInput> release(Point at);
  // The window lost the pointer or the focus: every finger is cancelled.
  std::vector<TouchInput> cancel();
  bool isDown() const { return down_; }
  bool isTwoFingers() const { return twoFingers_; }

 private:
  Point mirrored(Point at) const { return {2 * centre_.x - at.x, 2 * centre_.y - at.y}; }
  std::vector<TouchInput> fingers(TouchPhase phase, Point at) const;

  Point centre_;
  bool down_ = false;
  bool twoFingers_ = false;
  Point last_;
  uint64_t identifier_ = 0;
  uint64_t nextIdentifier_ = 1;
};

}  // namespace platform
