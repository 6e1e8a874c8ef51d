#pragma once
// One animation transaction of the scene (GLMapBasicAnimation): the animated keys of its objects
// (GLMapAnimationEntry) with their shared duration, delay, easing curve and completion. Made and
// stepped by the animation manager. Main thread only.
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "map/engine/gl_map_key_value_object.hpp"

// Called once when an animation ends: finished is 1 when it ran its course, 0 when cancelled.
using GLMapAnimationCompletion = std::function<void(int finished, void* context)>;

// One animated key of one object.
struct GLMapAnimationEntry {
  static constexpr size_t kKeyCapacity = 32;  // keys of at most 31 characters

  char key[kKeyCapacity] = {};
  GLMapRef<GLMapKeyValueObject> target;
  GLMapValue from;  // the target's value of key when the entry was recorded
  GLMapValue to;    // end value; count 0 = none
  GLMapValue by;    // relative offset; count 0 = none

  std::string_view keyView() const { return key; }
};

// The changes of one transaction: (object, key, from, to, by) entries sharing a duration, a
// delay, an easing curve (see gl_map_easing.hpp) and a completion. An animation without entries
// serves as a timer for its completion. Main thread only.
class GLMapBasicAnimation : public GLMapKeyValueObject {
 public:
  static constexpr double kDefaultDurationSeconds = 0.2;
  static constexpr int32_t kDefaultCurve = 3;

  GLMapBasicAnimation() = default;
  ~GLMapBasicAnimation() override = default;

  // An entry with the same target (by identity) and key is overwritten in place; otherwise the
  // target is retained and a new entry appended.
  void addEntry(GLMapKeyValueObject* target, std::string_view key, GLMapValue from, GLMapValue to,
                GLMapValue by);
  bool hasEntry(const GLMapKeyValueObject* target, std::string_view key) const;

  // Advances to timeSeconds; the first call sets the start time. Returns 1 once the animation has
  // run its course (nothing is set then: the manager finishes it). Sets dirty when a target that
  // affects the display was changed.
  int step(double timeSeconds, bool& dirty);
  // Moves every entry except those of skipKey (none when empty) to its end, then calls the
  // completion with `finished`.
  void finish(int finished, std::string_view skipKey, bool& dirty);

  void setDuration(double seconds) { duration_ = seconds; }
  void setDelay(double seconds) { delay_ = seconds; }
  void setCurve(int32_t curve) { curve_ = curve; }
  void setCompletion(GLMapAnimationCompletion completion, void* context) {
    completion_ = std::move(completion);
    completionContext_ = context;
  }
  void setFinished(int finished) { finished_ = finished; }

  double duration() const { return duration_; }
  double delay() const { return delay_; }
  int32_t curve() const { return curve_; }
  double startTime() const { return startTime_; }
  bool hasStarted() const { return started_; }
  int finished() const { return finished_; }
  int32_t count() const { return static_cast<int32_t>(entries_.size()); }
  int32_t capacity() const { return static_cast<int32_t>(entries_.capacity()); }
  const GLMapAnimationEntry& entryAt(int32_t index) const { return entries_[static_cast<size_t>(index)]; }

 private:
  void stepEntry(const GLMapAnimationEntry& entry, double elapsed) const;

  std::vector<GLMapAnimationEntry> entries_;
  // Whether the first step has happened is kept apart from the start time, so that a clock that
  // starts at 0 (a test's or a fresh run loop's) does not restart the animation on its next step.
  bool started_ = false;
  double startTime_ = 0.0;
  double duration_ = kDefaultDurationSeconds;
  double delay_ = 0.0;
  int32_t curve_ = kDefaultCurve;
  GLMapAnimationCompletion completion_;
  void* completionContext_ = nullptr;
  int finished_ = 0;
};
