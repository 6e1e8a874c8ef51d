/*
 * Turns button presses, drags and releases into touch inputs for one finger or two. press() opens
 * a sequence, move() continues it, and release() or cancel() closes it.
 */
#include "platform/shell/mouse_touches.hpp"

namespace platform {

std::vector<TouchInput> MouseTouches::fingers(TouchPhase phase, Point at) const {
  std::vector<TouchInput> out{{identifier_, phase, at}};
  // With the centre at (200,300), a pointer at (250,300) puts this finger at (150,300).
  if (twoFingers_) out.push_back({identifier_ + 1, phase, mirrored(at)});
  return out;
}

std::vector<TouchInput> MouseTouches::press(Point at, bool twoFingers) {
  std::vector<TouchInput> out;
  if (down_) out = release(last_);  // a second button: end the first press cleanly
  down_ = true;
  twoFingers_ = twoFingers;
  identifier_ = nextIdentifier_;
  // Steps by two even for one finger, so identifier_ + 1 stays free for a second.
  nextIdentifier_ += 2;
  last_ = at;
  auto began = fingers(TouchPhase::Began, at);
  out.insert(out.end(), began.begin(), began.end());
  return out;
}

std::vector<TouchInput> MouseTouches::move(Point at) {
  if (!down_) return {};
  last_ = at;
  return fingers(TouchPhase::Moved, at);
}

std::vector<TouchInput> MouseTouches::release(Point at) {
  if (!down_) return {};
  down_ = false;
  auto out = fingers(TouchPhase::Ended, at);
  // Cleared after fingers() has read it, or the second finger would not end.
  twoFingers_ = false;
  return out;
}

std::vector<TouchInput> MouseTouches::cancel() {
  if (!down_) return {};
  down_ = false;
  auto out = fingers(TouchPhase::Cancelled, last_);
  twoFingers_ = false;
  return out;
}

}  // namespace platform
