// Device motion's sources: an attitude file replayed on the clock (and refused line by line when
// bad), and the manager that reads the shared source from the start of its updates.
#include <gtest/gtest.h>

#include <numbers>

#include "platform/foundation/clock.hpp"
#include "platform/motion/motion_manager.hpp"

namespace {

// Radians in one degree. The replay text gives angles in degrees while attitudes come back in
// radians, so 10 in the text is compared with about 0.1745.
constexpr double kDeg = std::numbers::pi / 180;

TEST(ReplayedMotionSource, ReadsSamplesAndRefusesBadLines) {
  auto source = platform::ReplayedMotionSource::fromText("# t yaw pitch roll\n0 0 90 0\n1.5 10 80 0  # turned\n");
  ASSERT_TRUE(source);
  EXPECT_FALSE(source->attitudeAt(-0.1));
  // Samples are held, not blended: at 1.0 the sample from 0 still applies, where interpolation
  // towards the one at 1.5 would give a yaw of about 6.7 degrees. Past the last sample, that one
  // stays in force.
  EXPECT_NEAR(source->attitudeAt(1.0)->yaw, 0, 1e-12);
  EXPECT_NEAR(source->attitudeAt(2.0)->yaw, 10 * kDeg, 1e-12);
  EXPECT_NEAR(source->attitudeAt(2.0)->pitch, 80 * kDeg, 1e-12);
  // In turn: too few numbers, too many, time running backwards, a word for a number, and a NaN,
  // which would parse as a double but is no angle.
  for (const char* bad : {"0 1 2\n", "0 1 2 3 4\n", "1 0 0 0\n0 0 0 0\n", "x 0 0 0\n", "0 nan 0 0\n"}) {
    std::string error;
    EXPECT_FALSE(platform::ReplayedMotionSource::fromText(bad, &error)) << bad;
    EXPECT_NE(error.find("line"), std::string::npos) << bad;
  }
}

TEST(MotionManager, ReadsTheSharedSourceFromTheStartOfItsUpdates) {
  auto clock = std::make_shared<platform::ManualClock>();
  platform::Clock::setCurrent(clock);
  platform::MotionManager::setSharedSource(platform::ReplayedMotionSource::fromText("0.5 10 90 0\n2 20 90 0\n"));
  platform::MotionManager manager;
  EXPECT_FALSE(manager.deviceMotion()) << "not started";
  // Moves the clock before the start on purpose. If sample times counted from the clock's zero, 5
  // would be past both samples and the next check would find a reading.
  clock->advance(5);
  manager.startDeviceMotionUpdates();
  EXPECT_FALSE(manager.deviceMotion()) << "before the file's first sample";
  clock->advance(1);
  ASSERT_TRUE(manager.deviceMotion());
  EXPECT_NEAR(manager.deviceMotion()->yaw, 10 * kDeg, 1e-12);
  manager.startDeviceMotionUpdates();  // again while running: the same time line
  // Now 2.5 since the first start, past the sample at 2. Had the second start reset the time line,
  // only 1.5 would have passed and yaw would still be 10 degrees.
  clock->advance(1.5);
  EXPECT_NEAR(manager.deviceMotion()->yaw, 20 * kDeg, 1e-12);
  manager.stopDeviceMotionUpdates();
  EXPECT_FALSE(manager.deviceMotion());
  // Shared source and clock are static, so both are cleared here to keep them out of later tests.
  platform::MotionManager::setSharedSource(nullptr);
  manager.startDeviceMotionUpdates();
  EXPECT_FALSE(manager.deviceMotion()) << "no source: no sensor";
  EXPECT_FALSE(platform::MotionManager::isDeviceMotionAvailable());
  platform::Clock::setCurrent(nullptr);
}

TEST(KeyboardMotionSource, TheWindowsKeysMakeTheKeyboardTheSourceButLeaveAFileInPlace) {
  auto file = platform::ReplayedMotionSource::fromText("0 0 90 0\n");
  platform::MotionManager::setSharedSource(file);
  platform::KeyboardMotionSource::pressOnShared(platform::KeyboardMotionSource::Key::Left);
  EXPECT_EQ(platform::MotionManager::sharedSource(), file);
  platform::MotionManager::setSharedSource(nullptr);
  platform::KeyboardMotionSource::pressOnShared(platform::KeyboardMotionSource::Key::Left);
  auto keyboard = std::dynamic_pointer_cast<platform::KeyboardMotionSource>(platform::MotionManager::sharedSource());
  ASSERT_TRUE(keyboard);
  // One press of Left is worth 5 degrees of yaw. The earlier press, made while the file was the
  // source, was not saved up, or this would be 10.
  EXPECT_NEAR(keyboard->attitudeAt(0)->yaw, 5 * kDeg, 1e-12);
  platform::MotionManager::setSharedSource(nullptr);
}

}  // namespace
