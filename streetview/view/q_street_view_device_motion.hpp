#pragma once
// Device-motion look-around of the street-view view: attitude samples of the motion manager
// become the record the view sends the engine every frame (message 18), with re-centring offsets
// (message 6) when motion starts to be used, when the pitch has been steady for a while and when
// it stops. Touches pause it for a number of frames.
//
// Life: off (no manager) → settling (the first 60 samples are not used) → centred on the first
// used attitude (trueSensorState 1) → absolute pitch (2, after more than ten steady samples) →
// off on stop, pause or when it is no longer allowed. Every stop sends the recorded yaw and pitch
// back as an offset, so the camera keeps the direction the device gave it.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/motion/motion_manager.hpp"
#include "streetview/engine/payload_records.hpp"

// Message 6, laid out as the engine reads it.
struct SVDeviceMotionOffsetRecord {
  int32_t screenOrientation = 0;
  double yaw = 0;
  double pitch = 0;
  int32_t mode = 0;  // 0 an offset of the pitch, 2 the pitch itself
};

class QStreetViewDeviceMotion {
 public:
  static constexpr int32_t kShortPauseFrames = 36;
  static constexpr int32_t kLongPauseFrames = 2160;
  static constexpr int32_t kDragPauseFrames = 3600;
  static constexpr int32_t kSettlingSamples = 60;

  using Send = std::function<void(int32_t code, const void* data, int32_t length)>;
  QStreetViewDeviceMotion(Send send, std::function<void()> dirty) : send_(std::move(send)), dirty_(std::move(dirty)) {}

  void startDeviceMotion();
  void startQueueForDeviceMotion();
  void stopDeviceMotion();
  void pauseDeviceMotion(int32_t frames);
  void pauseDeviceMotionShortTime() { pauseDeviceMotion(kShortPauseFrames); }
  void pauseDeviceMotionLongTime() { pauseDeviceMotion(kLongPauseFrames); }
  void handlePauseDeviceMotion();
  void setIsSupportMotionManager(bool allowed);
  bool isSupportMotionManager() const { return allowed_; }
  bool isDeviceMotion() const { return manager_ != nullptr; }
  void offsetDeviceMotionAngle(double pitch, double yaw);
  void offsetDeviceMotionAngleForResetTrueSensor(double pitch, double yaw);
  SVDeviceMotionRecord getDeviceMotionInfo() const;
  void loopHandleDeviceMotion();
  void updateDeviceMotion(const platform::Attitude& attitude);
  // Attitude to the view direction: heading, pitch (90 straight down) and roll in degrees.
  static void getPOV(const platform::Attitude& attitude, SVDeviceMotionRecord& record);

  void setScreenOrientation(int32_t orientation) { screenOrientation_ = orientation; }
  int32_t screenOrientation() const { return screenOrientation_; }
  int32_t pauseFrames() const { return pause_; }
  int32_t justStart() const { return justStart_; }
  const SVDeviceMotionRecord& record() const { return record_; }

 private:
  void sendOffset(double pitch, double yaw, int32_t mode);

  Send send_;
  std::function<void()> dirty_;
  std::unique_ptr<platform::MotionManager> manager_;
  std::optional<platform::Attitude> referenceAttitude_;
  SVDeviceMotionRecord record_;
  int32_t justStart_ = 0;
  int32_t pause_ = -1;
  int32_t screenOrientation_ = 0;
  bool allowed_ = false;
};
