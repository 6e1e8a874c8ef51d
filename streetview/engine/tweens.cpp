/*
 * Moves the camera a little on each Step, one tween for flings and pitch changes and one for
 * zooms. Both count frames and turn the count into milliseconds, so SetInterval has to come before
 * the first Step: with an interval of 0 the time stays at 0. Step returns 1 at the end and leaves
 * the deletion to the World.
 */
#include "streetview/engine/tweens.hpp"

#include <algorithm>
#include <cmath>

#include "streetview/engine/sv_functions.hpp"
#include "streetview/engine/world.hpp"

namespace sv {

int32_t TweenElapsedMilliseconds(double frameInterval, int32_t frameCounter) {
  return static_cast<int32_t>(frameInterval * frameCounter * 1000);
}

FlingTweenParam::FlingTweenParam(World* world, float speedX, float speedY, float fieldOfView, float viewportWidth,
                                 float viewportHeight)
    : CSVObject(world) {
  // Field of view per pixel of the shorter side: 60 over 600 pixels gives 0.1, so a speed of 70
  // becomes 100 x 0.1 = 10. A speed of 0 becomes -1, which Step reads as no motion on that axis.
  const float scale = fieldOfView / std::min(viewportWidth, viewportHeight);
  yawSpeed_ = speedX == 0 ? -1 : (speedX / 0.7f) * scale;
  pitchSpeed_ = speedY == 0 ? -1 : (speedY / 0.7f) * scale;
}

FlingTweenParam::FlingTweenParam(World* world, float fromPitch, float toPitch)
    : CSVObject(world), mode_(ModePitch), fromPitch_(fromPitch), toPitch_(toPitch) {
  duration_ = toPitch - fromPitch < 10 ? 200 : 600;
}

int FlingTweenParam::Step() {
  ++frameCounter_;
  const int32_t t = TweenElapsedMilliseconds(frameInterval_, frameCounter_);
  if (t >= duration_) return 1;
  Camera& camera = world_->GetCamera();
  if (mode_ == ModeFling) {
    if (yawSpeed_ != -1) camera.AddYaw(static_cast<float>(SVEaseInQuad(t, yawSpeed_, -yawSpeed_, duration_)));
    if (pitchSpeed_ != -1) camera.AddPitch(static_cast<float>(SVEaseInQuad(t, pitchSpeed_, -pitchSpeed_, duration_)));
  } else {
    camera.SetPitch(fromPitch_ + SVEaseOutQuad(t, 0, toPitch_ - fromPitch_, duration_));
  }
  return 0;
}

ZoomTweenParam::ZoomTweenParam(World* world, float step, float accumulated, float total, double focusX,
                               double focusY)
    : CSVObject(world), step_(step), accumulated_(accumulated), total_(total), focusX_(focusX), focusY_(focusY) {}

int ZoomTweenParam::Step() {
  ++frameCounter_;
  const int32_t t = TweenElapsedMilliseconds(frameInterval_, frameCounter_);
  const float dz = static_cast<float>(SVEaseInQuad(t, 0, step_, 200));
  // The sum decides the end, not the 200 ms; fabs lets a zoom with negative steps reach the total
  // too.
  accumulated_ += std::fabs(dz);
  Camera& camera = world_->GetCamera();
  if (focusX_ != 0 || focusY_ != 0) {
    camera.ZoomAt(dz, static_cast<float>(focusX_), static_cast<float>(focusY_));
  } else {
    camera.ZoomBy(dz);
  }
  return accumulated_ >= total_ ? 1 : 0;
}

}  // namespace sv
