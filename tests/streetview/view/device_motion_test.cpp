// Device-motion look-around by table: attitude to view direction, the settling samples, the
// flat device, the steady pitch that switches to the sensor's own pitch, the offsets sent when
// motion stops, and the pauses that touches ask for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "platform/motion/motion_manager.hpp"
#include "streetview/view/q_street_view_device_motion.hpp"

namespace {

constexpr double kDeg = std::numbers::pi / 180;

platform::Attitude upright(double yawDegrees, double tiltDegrees = 90) { return {yawDegrees * kDeg, tiltDegrees * kDeg, 0}; }

// A source whose attitude the test sets.
class HeldSource : public platform::MotionSource {
 public:
  std::optional<platform::Attitude> attitude;
  std::optional<platform::Attitude> attitudeAt(double) const override { return attitude; }
};

struct Sent {
  int32_t code;
  std::vector<uint8_t> bytes;
  SVDeviceMotionOffsetRecord offset() const {
    SVDeviceMotionOffsetRecord record;
    std::memcpy(&record, bytes.data(), sizeof(record));
    return record;
  }
  SVDeviceMotionRecord motion() const {
    SVDeviceMotionRecord record;
    std::memcpy(&record, bytes.data(), sizeof(record));
    return record;
  }
};

class DeviceMotionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source_ = std::make_shared<HeldSource>();
    platform::MotionManager::setSharedSource(source_);
  }
  void TearDown() override { platform::MotionManager::setSharedSource(nullptr); }

  std::vector<Sent> offsets() const {
    std::vector<Sent> out;
    for (const auto& s : sent_) {
      if (s.code == 6) out.push_back(s);
    }
    return out;
  }
  void frames(int count) {
    for (int i = 0; i < count; ++i) {
      motion_.loopHandleDeviceMotion();
      motion_.handlePauseDeviceMotion();
    }
  }

  std::shared_ptr<HeldSource> source_;
  std::vector<Sent> sent_;
  int dirty_ = 0;
  QStreetViewDeviceMotion motion_{[this](int32_t code, const void* data, int32_t length) {
                                    const auto* bytes = static_cast<const uint8_t*>(data);
                                    sent_.push_back({code, std::vector<uint8_t>(bytes, bytes + length)});
                                  },
                                  [this] { ++dirty_; }};
};

TEST(DeviceMotionPOV, AttitudesGiveTheViewDirection) {
  const struct {
    platform::Attitude attitude;
    double heading, pitch, roll;
  } cases[] = {
      // Lying flat, screen up: the camera looks straight down.
      {{0, 0, 0}, 0, 90, 0},
      {{30 * kDeg, 0, 0}, 30, 90, 0},
      // Screen down: straight up.
      {{0, 180 * kDeg, 0}, 0, -90, 0},
      // Held upright: the horizon; the heading is the device's yaw turned half round.
      {upright(0), 180, 0, 180},
      {upright(90), -90, 0, 180},
      {upright(-90), 90, 0, 180},
      // Tilted 30 degrees back from upright: 30 below the horizon; forward: 30 above.
      {upright(0, 60), 180, 30, 180},
      {upright(0, 120), 180, -30, 180},
  };
  for (const auto& c : cases) {
    SVDeviceMotionRecord record;
    QStreetViewDeviceMotion::getPOV(c.attitude, record);
    const double heading = std::remainder(record.yaw - c.heading, 360.0);
    EXPECT_NEAR(heading, 0, 1e-6) << record.yaw << " for " << c.heading;
    EXPECT_NEAR(record.pitch, c.pitch, 1e-6);
    EXPECT_NEAR(std::remainder(record.roll - c.roll, 360.0), 0, 1e-6);
  }
}

TEST_F(DeviceMotionTest, TheFirstSecondSettlesThenTheAttitudeBecomesTheCentre) {
  source_->attitude = upright(20);
  motion_.setIsSupportMotionManager(true);
  ASSERT_TRUE(motion_.isDeviceMotion());
  frames(60);
  EXPECT_TRUE(offsets().empty());
  EXPECT_EQ(motion_.record().trueSensorState, 0);
  frames(1);
  ASSERT_EQ(offsets().size(), 1u);
  const auto centre = offsets()[0].offset();
  EXPECT_EQ(centre.mode, 0);
  EXPECT_NEAR(centre.yaw, -motion_.record().yaw, 1e-9);
  EXPECT_NEAR(centre.pitch, -motion_.record().pitch, 1e-9);
  EXPECT_EQ(motion_.record().trueSensorState, 1);
  // Every frame sends the record, flagged, with the view's orientation.
  motion_.setScreenOrientation(2);
  frames(1);
  ASSERT_EQ(sent_.back().code, 18);
  EXPECT_TRUE(sent_.back().motion().bDeviceMotion);
  EXPECT_EQ(sent_.back().motion().screenOrientation, 2);
}

TEST_F(DeviceMotionTest, ASteadyPitchSwitchesToTheSensorsOwnPitchOnce) {
  source_->attitude = upright(0, 80);  // 10 degrees down, in the steady band
  motion_.setIsSupportMotionManager(true);
  frames(61);
  ASSERT_EQ(motion_.record().trueSensorState, 1);
  frames(10);
  EXPECT_EQ(offsets().size(), 1u);  // ten steady samples are not yet enough
  frames(1);
  ASSERT_EQ(offsets().size(), 2u);
  EXPECT_EQ(motion_.record().trueSensorState, 2);
  EXPECT_NEAR(offsets()[1].offset().pitch, 10, 1e-9);
  EXPECT_EQ(offsets()[1].offset().yaw, 0);
  frames(20);
  EXPECT_EQ(offsets().size(), 2u);
  // Stopping now hands the absolute pitch back (mode 2).
  motion_.stopDeviceMotion();
  ASSERT_EQ(offsets().size(), 3u);
  EXPECT_EQ(offsets()[2].offset().mode, 2);
  EXPECT_FALSE(motion_.isDeviceMotion());
  EXPECT_FALSE(motion_.record().bDeviceMotion);
}

TEST_F(DeviceMotionTest, AFlatDeviceIsIgnored) {
  source_->attitude = upright(0);
  motion_.setIsSupportMotionManager(true);
  frames(61);
  const double yaw = motion_.record().yaw, pitch = motion_.record().pitch;
  const size_t sentOffsets = offsets().size();
  source_->attitude = platform::Attitude{1.0, 0, 0};  // lying flat, turned
  frames(5);
  EXPECT_EQ(motion_.record().yaw, yaw);
  EXPECT_EQ(motion_.record().pitch, pitch);
  EXPECT_EQ(offsets().size(), sentOffsets);
}

TEST_F(DeviceMotionTest, StoppingSendsTheRecordedDirectionUnlessItIsZero) {
  // Nothing recorded yet (still settling): no offset.
  source_->attitude = upright(45);
  motion_.setIsSupportMotionManager(true);
  frames(10);
  motion_.stopDeviceMotion();
  EXPECT_TRUE(offsets().empty());
  // Recorded: the offset carries it, mode 0 before the switch to the absolute pitch.
  motion_.startDeviceMotion();
  frames(61);
  const auto recorded = motion_.record();
  sent_.clear();
  motion_.stopDeviceMotion();
  ASSERT_EQ(offsets().size(), 1u);
  EXPECT_EQ(offsets()[0].offset().mode, 0);
  EXPECT_NEAR(offsets()[0].offset().yaw, recorded.yaw, 1e-9);
  EXPECT_NEAR(offsets()[0].offset().pitch, recorded.pitch, 1e-9);
  // Without device motion every frame's record is cleared: flag 0, zero angles.
  frames(1);
  EXPECT_FALSE(sent_.back().motion().bDeviceMotion);
  EXPECT_EQ(sent_.back().motion().yaw, 0);
}

TEST_F(DeviceMotionTest, APauseStopsMotionAndRestartsItWhenTheFramesRunOut) {
  source_->attitude = upright(0);
  motion_.setIsSupportMotionManager(true);
  motion_.pauseDeviceMotion(36);
  EXPECT_FALSE(motion_.isDeviceMotion());
  frames(35);
  EXPECT_FALSE(motion_.isDeviceMotion());
  frames(1);
  EXPECT_TRUE(motion_.isDeviceMotion());
  // Not allowed: no restart.
  motion_.setIsSupportMotionManager(false);
  EXPECT_FALSE(motion_.isDeviceMotion());
  motion_.pauseDeviceMotionShortTime();
  frames(40);
  EXPECT_FALSE(motion_.isDeviceMotion());
}

TEST(KeyboardMotionSource, ArrowsTurnAndTiltTheUprightDevice) {
  platform::KeyboardMotionSource keys;
  EXPECT_NEAR(keys.attitudeAt(0)->pitch, 90 * kDeg, 1e-12);
  keys.press(platform::KeyboardMotionSource::Key::Left);
  keys.press(platform::KeyboardMotionSource::Key::Down);
  SVDeviceMotionRecord record;
  QStreetViewDeviceMotion::getPOV(*keys.attitudeAt(0), record);
  EXPECT_NEAR(std::remainder(record.yaw - 185, 360.0), 0, 1e-9);
  EXPECT_NEAR(record.pitch, 5, 1e-9);  // looking down
}

}  // namespace
