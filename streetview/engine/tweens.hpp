#pragma once

#include <cstdint>

#include "streetview/engine/sv_object.hpp"

namespace sv {

// The per-frame tweens time themselves by frames, not by the clock: the elapsed milliseconds
// are frameInterval x frames x 1000, truncated. The World sets the interval to 1/60 s.
int32_t TweenElapsedMilliseconds(double frameInterval, int32_t frameCounter);

// A fling of the view (mode 0: yaw and pitch speeds that ease out over 600 ms) or a pitch
// tween (mode 1: from one pitch to another over 200 or 600 ms). Main thread.
class FlingTweenParam : public CSVObject {
 public:
  enum Mode : uint8_t { ModeFling = 0, ModePitch = 1 };

  FlingTweenParam(World* world, float speedX, float speedY, float fieldOfView, float viewportWidth,
                  float viewportHeight);
  FlingTweenParam(World* world, float fromPitch, float toPitch);

  void SetInterval(double seconds) {
    frameInterval_ = seconds;
    frameCounter_ = 0;
  }
  // 1 when finished.
  int Step();
  int32_t Duration() const { return duration_; }
  float YawSpeed() const { return yawSpeed_; }
  float PitchSpeed() const { return pitchSpeed_; }
  uint8_t Mode() const { return mode_; }

 private:
  int32_t frameCounter_ = 0;
  float yawSpeed_ = -1;
  float pitchSpeed_ = -1;
  double frameInterval_ = 0;
  uint8_t mode_ = ModeFling;
  float fromPitch_ = 0;
  float toPitch_ = 0;
  int32_t duration_ = 600;
};

// An animated zoom: steps of the field of view that ease in until their sum reaches the total,
// about a focus point in view points ((0, 0): about the centre). Main thread.
class ZoomTweenParam : public CSVObject {
 public:
  ZoomTweenParam(World* world, float step, float accumulated, float total, double focusX, double focusY);

  void SetInterval(double seconds) {
    frameInterval_ = seconds;
    frameCounter_ = 0;
  }
  int Step();
  float Accumulated() const { return accumulated_; }

 private:
  double frameInterval_ = 0;
  int32_t frameCounter_ = 0;
  float step_;
  float accumulated_;
  float total_;
  double focusX_;
  double focusY_;
};

}  // namespace sv
