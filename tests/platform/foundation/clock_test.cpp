/*
 * Compares the clock that reads the machine with the one that moves only by calls, then tests the
 * wakes a manual clock sends to its subscribers. Holding the subscription object keeps the wakes
 * coming, and resetting it ends them, even from another thread or from inside the wake. The last
 * test swaps the process-wide current clock and puts the default back.
 */
#include "platform/foundation/clock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <thread>

namespace {

using platform::Clock;
using platform::ManualClock;
using platform::SystemClock;

TEST(SystemClock, ReadsTheMachineClocks) {
  SystemClock clock;
  // std::time drops the fraction of the second, so the two readings can differ by almost 1 even
  // when taken together; 2 leaves room for a slow run.
  EXPECT_NEAR(clock.wallTime(), static_cast<double>(std::time(nullptr)), 2.0);
  const double first = clock.monotonicTime();
  EXPECT_GE(clock.monotonicTime(), first);
  EXPECT_FALSE(clock.isManual());
  EXPECT_EQ(clock.subscribeToChanges([] {}), nullptr);
}

TEST(ManualClock, MovesOnlyWhenTold) {
  // The wall time comes first, then the monotonic time.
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
  // One wake came from advance and one from setWallTime: both kinds of change count.
  EXPECT_EQ(wakes, 2);
  subscription.reset();
  clock.advance(1);
  EXPECT_EQ(wakes, 2);
}

// A waiting thread subscribes with a wake that touches its own stack, and returns once it drops
// the subscription: a wake already running on the advancing thread must finish first.
TEST(ManualClock, DroppingASubscriptionWaitsForAWakeInProgress) {
  ManualClock clock;
  std::atomic<bool> inWake{false}, release{false}, wakeFinished{false};
  auto subscription = clock.subscribeToChanges([&] {
    inWake = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    wakeFinished = true;
  });
  std::thread advancer([&] { clock.advance(1); });
  while (!inWake) std::this_thread::yield();
  std::atomic<bool> dropped{false};
  std::thread dropper([&] {
    subscription.reset();
    dropped = true;
  });
  // This pause can miss a fault but not invent one: if the dropper has not run yet, dropped is
  // still false.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(dropped) << "the drop returned while the wake was still running";
  // Must come before the joins. The dropper waits for the wake and the wake waits for release, so
  // joining first would hang.
  release = true;
  dropper.join();
  advancer.join();
  EXPECT_TRUE(wakeFinished);
}

TEST(ManualClock, AWakeMayDropItsOwnSubscription) {
  ManualClock clock;
  int wakes = 0;
  // Declared before it is assigned so that the wake can reach it by reference. If the drop also
  // waited for a wake on its own thread, the first advance would never return.
  Clock::Subscription subscription;
  subscription = clock.subscribeToChanges([&] {
    ++wakes;
    subscription.reset();
  });
  clock.advance(1);
  clock.advance(1);
  EXPECT_EQ(wakes, 1);
}

TEST(Clock, CurrentCanBeSwappedAndRestored) {
  auto manual = std::make_shared<ManualClock>();
  Clock::setCurrent(manual);
  EXPECT_EQ(Clock::current(), manual);
  // Null brings back the default clock. The current clock is shared by the whole process, so a
  // manual one left here would stand still for later tests.
  Clock::setCurrent(nullptr);
  EXPECT_NE(Clock::current(), nullptr);
  EXPECT_FALSE(Clock::current()->isManual());
}

}  // namespace
