#include "platform/foundation/clock.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>

namespace {

using platform::Clock;
using platform::ManualClock;
using platform::SystemClock;

TEST(SystemClock, ReadsTheMachineClocks) {
  SystemClock clock;
  EXPECT_NEAR(clock.wallTime(), static_cast<double>(std::time(nullptr)), 2.0);
  const double first = clock.monotonicTime();
  EXPECT_GE(clock.monotonicTime(), first);
  EXPECT_FALSE(clock.isManual());
  EXPECT_EQ(clock.subscribeToChanges([] {}), nullptr);
}

TEST(ManualClock, MovesOnlyWhenTold) {
  ManualClock clock(1'000'000.0, 50.0);
  EXPECT_EQ(clock.wallTime(), 1'000'000.0);
  EXPECT_EQ(clock.monotonicTime(), 50.0);

  clock.advance(2.5);
  EXPECT_EQ(clock.wallTime(), 1'000'002.5);
  EXPECT_EQ(clock.monotonicTime(), 52.5);

  // Monotonic time never goes back, and junk amounts change nothing.
  for (double junk : {-1.0, std::nan(""), std::numeric_limits<double>::infinity()}) clock.advance(junk);
  EXPECT_EQ(clock.monotonicTime(), 52.5);

  // Setting the wall time (the user changing the date) leaves monotonic time alone.
  clock.setWallTime(10.0);
  EXPECT_EQ(clock.wallTime(), 10.0);
  EXPECT_EQ(clock.monotonicTime(), 52.5);
}

TEST(ManualClock, WakesSubscribersUntilTheSubscriptionIsDropped) {
  ManualClock clock;
  int wakes = 0;
  auto subscription = clock.subscribeToChanges([&] { ++wakes; });
  clock.advance(1);
  clock.setWallTime(5);
  EXPECT_EQ(wakes, 2);
  subscription.reset();
  clock.advance(1);
  EXPECT_EQ(wakes, 2);
}

TEST(Clock, CurrentCanBeSwappedAndRestored) {
  auto manual = std::make_shared<ManualClock>();
  Clock::setCurrent(manual);
  EXPECT_EQ(Clock::current(), manual);
  Clock::setCurrent(nullptr);
  EXPECT_NE(Clock::current(), nullptr);
  EXPECT_FALSE(Clock::current()->isManual());
}

}  // namespace
