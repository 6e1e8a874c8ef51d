#pragma once
// Opens and commits animation transactions and steps every running animation once a frame, on
// the time the drawing loop hands it (never the wall clock). Callers never write an animatable
// key directly: setOrAnimate records the change in the open transaction, or applies it at once
// when there is none. One per world. Main thread only.
//
// The usual sequence: begin, setDuration, optionally setDelay, setCurve,
// setBeginFromCurrentState, setCompletion, one or more setOrAnimate, commit.
#include <cstdint>
#include <string_view>
#include <vector>

#include "map/engine/gl_map_basic_animation.hpp"

class GLMapAnimationManager {
 public:
  GLMapAnimationManager() = default;
  GLMapAnimationManager(const GLMapAnimationManager&) = delete;
  GLMapAnimationManager& operator=(const GLMapAnimationManager&) = delete;
  // Finishes every running animation where it is (completions hear 0).
  ~GLMapAnimationManager();

  // Drops an open, uncommitted transaction unapplied and opens a new one.
  void begin();
  // These five do nothing without an open transaction. A duration of 0 means 0.2 s.
  void setDuration(double seconds);
  void setDelay(double seconds);
  void setCurve(int32_t curve);
  void setBeginFromCurrentState(bool flag);
  void setCompletion(GLMapAnimationCompletion completion, void* context = nullptr);

  // Ends running animations of (target, key) first: an absolute change moves the key to the old
  // animation's end; a relative-only change, or one with beginFromCurrentState, leaves the value
  // reached in place. `to` and `by` of count 0 mean none.
  void setOrAnimate(GLMapKeyValueObject* target, std::string_view key, GLMapValue to, GLMapValue by);
  // Starts the open transaction at the next step. Does nothing without one.
  void commit();
  // Ends (finished 0) every running animation with an entry for (target, key); with skipKey the
  // key itself is left where it is, the animation's other keys move to their ends.
  void cancel(GLMapKeyValueObject* target, std::string_view key, bool skipKey);
  // Advances every running animation to timeSeconds; sets dirty when a redraw is needed.
  void step(double timeSeconds, bool& dirty);

  bool hasOpenTransaction() const { return static_cast<bool>(open_); }
  GLMapBasicAnimation* openTransaction() const { return open_.get(); }
  bool isRecording() const { return recording_; }
  int32_t runningCount() const { return static_cast<int32_t>(running_.size()); }
  int32_t runningCapacity() const { return static_cast<int32_t>(running_.capacity()); }
  GLMapBasicAnimation* runningAt(int32_t index) const { return running_[static_cast<size_t>(index)].get(); }

 private:
  // Finished animations leave the running list only when the outermost walk ends, so completions
  // may commit or cancel while a walk is under way.
  void enterIteration() { ++iterating_; }
  void leaveIteration();

  GLMapRef<GLMapBasicAnimation> open_;
  bool recording_ = true;
  bool beginFromCurrentState_ = false;
  int32_t iterating_ = 0;
  std::vector<GLMapRef<GLMapBasicAnimation>> running_;
};
