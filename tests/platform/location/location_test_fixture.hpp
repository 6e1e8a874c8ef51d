#pragma once
// A hand-driven clock, a fresh sandbox and clean location settings for each test.
#include <gtest/gtest.h>

#include <memory>

#include "platform/foundation/clock.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/location/location_manager.hpp"
#include "tests/platform/location/recording_delegate.hpp"
#include "tests/support/temporary_folder.hpp"

namespace testsupport {

class LocationTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::Clock::setCurrent(clock);
    platform::RunLoop::main().runUntilIdle();
  }
  void TearDown() override {
    manager.reset();
    platform::LocationManager::setSourceOverride(std::nullopt);
    platform::RunLoop::main().runUntilIdle();
    platform::Settings::shared().clearOverridesForTesting();
    platform::Clock::setCurrent(nullptr);
  }

  // A manager with the recording delegate, its source chosen by `choice`.
  std::shared_ptr<platform::LocationManager> makeManager(std::string_view choice) {
    auto parsed = platform::parseLocationSourceChoice(choice);
    EXPECT_TRUE(parsed.ok());
    platform::LocationManager::setSourceOverride(*parsed);
    manager = platform::LocationManager::create();
    manager->setDelegate(delegate);
    manager->setHeadingFilter(platform::kHeadingFilterNone);
    return manager;
  }

  // Moves the clock and runs what fell due.
  void advance(double seconds) {
    clock->advance(seconds);
    platform::RunLoop::main().runUntilIdle();
  }

  std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
  std::shared_ptr<RecordingLocationDelegate> delegate = std::make_shared<RecordingLocationDelegate>();
  std::shared_ptr<platform::LocationManager> manager;
  TemporaryFolder folder;
};

}  // namespace testsupport
