/*
 * Polls the motion manager once per loopHandleDeviceMotion call, converts the attitude with
 * getPOV, filters it in updateDeviceMotion and sends the resulting record as message 18. record_
 * is the shared state: updateDeviceMotion fills it, and stopDeviceMotion turns its last yaw and
 * pitch into a message 6 offset before clearing it. Motion counts as running exactly while
 * manager_ exists. A pause is a stop plus a countdown, which handlePauseDeviceMotion advances by
 * one per call.
 */
#include "streetview/view/q_street_view_device_motion.hpp"

#include <cmath>
#include <numbers>

// Repeated calls keep the current centring, because an existing manager ends the call early. An
// explicit start during a pause also ends the pause, since pause_ goes to 0.
void QStreetViewDeviceMotion::startDeviceMotion() {
  if (!allowed_ || manager_) return;
  referenceAttitude_.reset();
  pause_ = 0;
  record_ = {};
  justStart_ = 0;
  manager_ = std::make_unique<platform::MotionManager>();
  manager_->setDeviceMotionUpdateInterval(1.0 / 60);
  startQueueForDeviceMotion();
}

void QStreetViewDeviceMotion::startQueueForDeviceMotion() {
  record_.bDeviceMotion = true;
  record_.trueSensorState = 0;
  justStart_ = 0;
  if (manager_) manager_->startDeviceMotionUpdates();
}

// The offset has to go out before record_ is cleared, as it is built from it: a recorded yaw of 30
// and pitch of 5 become one message 6 with those values.
void QStreetViewDeviceMotion::stopDeviceMotion() {
  if (manager_) {
    manager_->stopDeviceMotionUpdates();
    manager_.reset();
  }
  referenceAttitude_.reset();
  // The direction the device gave stays with the camera.
  if (record_.yaw != 0 || record_.pitch != 0) sendOffset(record_.pitch, record_.yaw, record_.trueSensorState == 2 ? 2 : 0);
  record_.bDeviceMotion = false;
  record_.yaw = record_.pitch = record_.roll = 0;
  record_.trueSensorState = 0;
}

void QStreetViewDeviceMotion::pauseDeviceMotion(int32_t frames) {
  pause_ = frames;
  stopDeviceMotion();
}

// A pause of 36 restarts motion on the 36th call. Values of 0 and -1 mean that nothing is
// counting.
void QStreetViewDeviceMotion::handlePauseDeviceMotion() {
  if (pause_ >= 1) {
    --pause_;
    if (pause_ == 0) startDeviceMotion();
  }
}

void QStreetViewDeviceMotion::setIsSupportMotionManager(bool allowed) {
  if (allowed == allowed_) return;
  allowed_ = allowed;
  if (allowed) {
    startDeviceMotion();
  } else {
    stopDeviceMotion();
  }
}

void QStreetViewDeviceMotion::sendOffset(double pitch, double yaw, int32_t mode) {
  SVDeviceMotionOffsetRecord offset;
  offset.screenOrientation = screenOrientation_;
  offset.yaw = yaw;
  offset.pitch = pitch;
  offset.mode = mode;
  send_(6, &offset, static_cast<int32_t>(sizeof(offset)));
}

void QStreetViewDeviceMotion::offsetDeviceMotionAngle(double pitch, double yaw) { sendOffset(pitch, yaw, 0); }

void QStreetViewDeviceMotion::offsetDeviceMotionAngleForResetTrueSensor(double pitch, double yaw) { sendOffset(pitch, yaw, 2); }

// The orientation is kept outside record_ so that it survives the reset in startDeviceMotion.
SVDeviceMotionRecord QStreetViewDeviceMotion::getDeviceMotionInfo() const {
  SVDeviceMotionRecord copy = record_;
  copy.screenOrientation = screenOrientation_;
  return copy;
}

void QStreetViewDeviceMotion::loopHandleDeviceMotion() {
  const std::optional<platform::Attitude> attitude = manager_ ? manager_->deviceMotion() : std::nullopt;
  if (attitude) {
    // The reference only marks that the first attitude has arrived; its angles are not used.
    // Settling is counted again from here.
    if (!referenceAttitude_) {
      referenceAttitude_ = attitude;
      startQueueForDeviceMotion();
    }
    if (record_.bDeviceMotion) updateDeviceMotion(*attitude);
  }
  const SVDeviceMotionRecord info = getDeviceMotionInfo();
  send_(18, &info, static_cast<int32_t>(sizeof(info)));
}

void QStreetViewDeviceMotion::getPOV(const platform::Attitude& attitude, SVDeviceMotionRecord& record) {
  const double psi = attitude.yaw, theta = attitude.pitch, phi = attitude.roll;
  const double a = std::sin(psi) * std::sin(theta);
  const double c = std::cos(psi) * std::cos(phi) - a * std::sin(phi);
  const double s = std::sin(psi) * std::cos(phi) + std::cos(psi) * std::sin(theta) * std::sin(phi);
  const double x = std::cos(theta) * std::cos(phi);
  double heading = 0, pitch = 0, roll = 0;
  // Within about 0.8 degrees of vertical, heading and roll describe the same turn, so the whole
  // turn goes into heading and roll stays 0. With pitch and roll 0 in the attitude, x is 1 and the
  // heading is simply its yaw.
  if (x > 0.9999) {
    heading = std::atan2(s, c);
    pitch = std::numbers::pi / 2;
  } else if (x < -0.9999) {
    heading = std::atan2(s, c);
    pitch = -std::numbers::pi / 2;
  } else {
    heading = std::atan2(-(a * std::cos(phi) + std::cos(psi) * std::sin(phi)),
                         std::sin(psi) * std::sin(phi) - std::cos(psi) * std::sin(theta) * std::cos(phi));
    roll = std::atan2(std::cos(theta) * std::sin(phi), -std::sin(theta));
    pitch = std::asin(x);
    if (std::isnan(pitch)) pitch = 0;
  }
  constexpr double kDegrees = 180.0 / std::numbers::pi;
  record.yaw = heading * kDegrees;
  record.pitch = pitch * kDegrees;
  record.roll = roll * kDegrees;
}

void QStreetViewDeviceMotion::updateDeviceMotion(const platform::Attitude& attitude) {
  // justStart_ runs from 0 to 59 while settling, is 60 until a sample has been used for centring,
  // and then stays at 61.
  if (justStart_ < kSettlingSamples) {
    ++justStart_;
    return;
  }
  SVDeviceMotionRecord sample;
  getPOV(attitude, sample);
  // Camera nearly straight down (the device lying flat): nothing to look at.
  if (sample.pitch >= 85 && sample.pitch <= 90) return;
  // Steady means within 0.3 degrees of the previous used sample. The eleventh such sample in a row
  // sends the pitch back, undoing the pitch part of the centring: centred at 10, the camera got
  // -10 and now gets about +10.
  if (sample.pitch > -45 && sample.pitch < 20 && std::fabs(sample.pitch - record_.pitch) <= 0.3) {
    ++record_.nChangeTimes;
    if (record_.nChangeTimes > 10 && record_.trueSensorState == 1) {
      offsetDeviceMotionAngle(record_.pitch, 0);
      record_.trueSensorState = 2;
    }
  } else {
    record_.nChangeTimes = 0;
  }
  record_.yaw = sample.yaw;
  record_.pitch = sample.pitch;
  record_.roll = sample.roll;
  if (justStart_ == kSettlingSamples) {
    // The attitude of the first used sample becomes the centre.
    offsetDeviceMotionAngle(-record_.pitch, -record_.yaw);
    record_.trueSensorState = 1;
    record_.nChangeTimes = 0;
    justStart_ = kSettlingSamples + 1;
  }
  if (dirty_) dirty_();
}
