#pragma once
// A fixture for tests that drive time by hand: a ManualClock installed as the current clock and
// a fresh run loop of the test's own.
#include <gtest/gtest.h>

#include <memory>

#include "platform/foundation/clock.hpp"
#include "platform/foundation/run_loop.hpp"

class ManualTime : public ::testing::Test {
 protected:
  void SetUp() override { platform::Clock::setCurrent(clock); }
  void TearDown() override { platform::Clock::setCurrent(nullptr); }

  // Seconds of clock time since the test began.
  double elapsed() const { return clock->monotonicTime() - start; }
  void advanceAndRun(double seconds) {
    clock->advance(seconds);
    loop.runUntilIdle();
  }

  std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
  const double start = clock->monotonicTime();
  platform::RunLoop loop;
};
