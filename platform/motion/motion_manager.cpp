/*
 * Supplies the device's attitude from one process-wide source, guarded by sourceMutex. A manager
 * notes the clock when it starts, and each deviceMotion() call asks the source for the attitude at
 * the seconds elapsed since then. A replayed source answers from parsed samples, while the
 * keyboard source answers with angles that key presses have changed. The keyboard source has its
 * own mutex, because presses and reads may come from different threads.
 */
#include "platform/motion/motion_manager.hpp"

#include <cmath>
#include <numbers>
#include <sstream>

#include "platform/foundation/clock.hpp"
#include "platform/foundation/file_io.hpp"

namespace platform {
namespace {

std::mutex sourceMutex;
// Hold sourceMutex while using the returned reference. The slot is never deleted, so it stays
// usable while other statics are destroyed at exit.
std::shared_ptr<MotionSource>& sourceSlot() {
  static auto* slot = new std::shared_ptr<MotionSource>();
  return *slot;
}

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

}  // namespace

std::shared_ptr<ReplayedMotionSource> ReplayedMotionSource::fromFile(const std::filesystem::path& path, std::string* error) {
  const auto bytes = readFile(path);
  if (!bytes) {
    if (error) *error = "cannot read " + path.string();
    return nullptr;
  }
  return fromText(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), error);
}

std::shared_ptr<ReplayedMotionSource> ReplayedMotionSource::fromText(std::string_view text, std::string* error) {
  std::vector<Sample> samples;
  std::istringstream lines{std::string(text)};
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    // Comments are cut before the blank test, so a line with only a comment is skipped. It still
    // counts in number, so an error names the line as an editor shows it.
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::istringstream fields(line);
    double t = 0, yaw = 0, pitch = 0, roll = 0;
    std::string rest;
    // Reading into rest must fail, since a fifth field makes the line bad. Equal times are
    // accepted; only a step back is refused.
    if (!(fields >> t >> yaw >> pitch >> roll) || (fields >> rest) || !std::isfinite(t) || !std::isfinite(yaw) ||
        !std::isfinite(pitch) || !std::isfinite(roll) || (!samples.empty() && t < samples.back().seconds)) {
      if (error) *error = "line " + std::to_string(number) + ": expected SECONDS YAW PITCH ROLL in time order";
      return nullptr;
    }
    samples.push_back({t, {radians(yaw), radians(pitch), radians(roll)}});
  }
  return std::make_shared<ReplayedMotionSource>(std::move(samples));
}

std::optional<Attitude> ReplayedMotionSource::attitudeAt(double seconds) const {
  std::optional<Attitude> latest;
  // Relies on samples in time order. With samples at 0 and 2, asking for 1.5 gives the first and
  // asking for 2 the second; of two at the same time, the later one wins.
  for (const Sample& sample : samples_) {
    if (sample.seconds > seconds) break;
    latest = sample.attitude;
  }
  return latest;
}

void KeyboardMotionSource::press(Key key) {
  std::lock_guard lock(mutex_);
  switch (key) {
    case Key::Left: yawDegrees_ += kStepDegrees; break;
    case Key::Right: yawDegrees_ -= kStepDegrees; break;
    // Up tilts the top of the device back (the camera looks up), down forward (it looks down).
    case Key::Up: pitchDegrees_ = std::min(pitchDegrees_ + kStepDegrees, 180.0); break;
    case Key::Down: pitchDegrees_ = std::max(pitchDegrees_ - kStepDegrees, 0.0); break;
  }
}

void KeyboardMotionSource::pressOnShared(Key key) {
  std::shared_ptr<KeyboardMotionSource> keyboard;
  {
    std::lock_guard lock(sourceMutex);
    std::shared_ptr<MotionSource>& slot = sourceSlot();
    if (!slot) slot = std::make_shared<KeyboardMotionSource>();
    // The cast gives null for a source of another kind, and the key is then ignored. The shared
    // pointer keeps the keyboard source alive for press() after the lock is released, even if
    // another thread replaces the slot.
    keyboard = std::dynamic_pointer_cast<KeyboardMotionSource>(slot);
  }
  if (keyboard) keyboard->press(key);
}

std::optional<Attitude> KeyboardMotionSource::attitudeAt(double) const {
  std::lock_guard lock(mutex_);
  return Attitude{radians(yawDegrees_), radians(pitchDegrees_), 0};
}

void MotionManager::setSharedSource(std::shared_ptr<MotionSource> source) {
  std::lock_guard lock(sourceMutex);
  sourceSlot() = std::move(source);
}

std::shared_ptr<MotionSource> MotionManager::sharedSource() {
  std::lock_guard lock(sourceMutex);
  return sourceSlot();
}

void MotionManager::startDeviceMotionUpdates() {
  // Starting again while running keeps the samples' time line.
  if (active_) return;
  active_ = true;
  startedAt_ = Clock::current()->monotonicTime();
}

void MotionManager::stopDeviceMotionUpdates() { active_ = false; }

std::optional<Attitude> MotionManager::deviceMotion() const {
  if (!active_) return std::nullopt;
  const auto source = sharedSource();
  if (!source) return std::nullopt;
  // Sources see time since the start, not clock time: started at 100 and read at 103.5, this asks
  // for 3.5. A stop and a new start therefore replay a file from its beginning.
  return source->attitudeAt(Clock::current()->monotonicTime() - startedAt_);
}

}  // namespace platform
