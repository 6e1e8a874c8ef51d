#pragma once
// Device motion as a phone's motion sensors give it: the device's attitude (yaw, pitch, roll in
// radians), sampled by whoever asks for the latest value. A desktop has no sensors, so the
// attitude comes from a process-wide source: a replayed file of samples (headless runs and
// tests) or the keyboard (the window's arrow keys turn the device). Without a source no sample
// ever arrives, as on a device without a gyroscope.
//
// Attitude file: one sample a line, "SECONDS YAW PITCH ROLL", angles in degrees, seconds from the
// moment updates start; '#' starts a comment. A sample holds until the next one's time; before
// the first there is none. Times must not go backwards.
//
// Main thread only, except the source's own locking (sources may be set from any thread).
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct Attitude {
  double yaw = 0;    // radians
  double pitch = 0;  // radians
  double roll = 0;   // radians
};

// Where attitudes come from; `seconds` counts from the start of the manager's updates.
class MotionSource {
 public:
  virtual ~MotionSource() = default;
  virtual std::optional<Attitude> attitudeAt(double seconds) const = 0;
};

// Samples from an attitude file (above).
class ReplayedMotionSource final : public MotionSource {
 public:
  struct Sample {
    double seconds;
    Attitude attitude;
  };
  // Null, with the line and reason in *error, for a file that cannot be read or has a bad line.
  static std::shared_ptr<ReplayedMotionSource> fromFile(const std::filesystem::path& path, std::string* error = nullptr);
  static std::shared_ptr<ReplayedMotionSource> fromText(std::string_view text, std::string* error = nullptr);
  explicit ReplayedMotionSource(std::vector<Sample> samples) : samples_(std::move(samples)) {}
  std::optional<Attitude> attitudeAt(double seconds) const override;
  const std::vector<Sample>& samples() const { return samples_; }

 private:
  std::vector<Sample> samples_;
};

// A device held upright (portrait, screen towards the user) that the arrow keys turn: left and
// right change the heading, up and down tilt it.
class KeyboardMotionSource final : public MotionSource {
 public:
  static constexpr double kStepDegrees = 5;
  enum class Key { Left, Right, Up, Down };
  void press(Key key);
  // A key of the window: turns the shared source when it is the keyboard's, and makes it the
  // shared source when there is none (a replayed file keeps its place).
  static void pressOnShared(Key key);
  std::optional<Attitude> attitudeAt(double seconds) const override;

 private:
  mutable std::mutex mutex_;
  double yawDegrees_ = 0;
  double pitchDegrees_ = 90;  // upright
};

class MotionManager {
 public:
  // The source every manager reads (none: no samples).
  static void setSharedSource(std::shared_ptr<MotionSource> source);
  static std::shared_ptr<MotionSource> sharedSource();
  // Whether a source is set, as a device answers whether it has the sensor.
  static bool isDeviceMotionAvailable() { return sharedSource() != nullptr; }

  MotionManager() = default;
  MotionManager(const MotionManager&) = delete;
  MotionManager& operator=(const MotionManager&) = delete;

  double deviceMotionUpdateInterval() const { return interval_; }
  void setDeviceMotionUpdateInterval(double seconds) { interval_ = seconds; }
  // Samples are read on demand (each frame), timed from the first start since the last stop.
  void startDeviceMotionUpdates();
  void stopDeviceMotionUpdates();
  bool isDeviceMotionActive() const { return active_; }
  // The latest attitude; none while stopped, without a source or before its first sample.
  std::optional<Attitude> deviceMotion() const;

 private:
  double interval_ = 0.01;
  bool active_ = false;
  double startedAt_ = 0;
};

}  // namespace platform
