#include "platform/foundation/timer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/platform/foundation/manual_time.hpp"

namespace {

using platform::Timer;

using TimerTest = ManualTime;

TEST_F(TimerTest, RepeatingTimerKeepsItsPeriodWithoutDrift) {
  // Time moves in steps that never land on the period, so every firing is late; a timer that
  // re-armed from its late firing would drift and fire fewer times.
  int fired = 0;
  std::vector<double> fireDates;
  auto timer = Timer::create(1.0, true, [&](Timer& t) {
    ++fired;
    fireDates.push_back(t.fireDate().timeIntervalSince1970());
  });
  loop.addTimer(timer);
  for (int step = 0; step < 34; ++step) advanceAndRun(0.3);  // 10.2 s
  EXPECT_EQ(fired, 10);
  // Inside the callback, the fire date is the slot being fired; slots are whole periods from the
  // wall time the timer was made at (the tolerance is the rounding of a wall clock near 1.4e9 s).
  const double origin = clock->wallTime() - elapsed();
  ASSERT_EQ(fireDates.size(), 10u);
  for (size_t i = 0; i < fireDates.size(); ++i) EXPECT_NEAR(fireDates[i] - origin, i + 1.0, 1e-4);
  EXPECT_NEAR(timer->fireDate().timeIntervalSince1970() - origin, 11.0, 1e-4);
  timer->invalidate();
}

TEST_F(TimerTest, ALateRepeatingTimerFiresOnceAndKeepsItsPhase) {
  std::vector<double> firedAt;
  auto timer = Timer::create(1.0, true, [&](Timer&) { firedAt.push_back(elapsed()); });
  loop.addTimer(timer);
  advanceAndRun(5.5);  // slots 1..5 went by
  advanceAndRun(0.4);  // 5.9: nothing
  advanceAndRun(0.1);  // 6.0: the next slot
  EXPECT_EQ(firedAt, (std::vector<double>{5.5, 6.0}));
  timer->invalidate();
}

TEST_F(TimerTest, OneShotTimerFiresOnceAndIsThenInvalid) {
  int fired = 0;
  auto timer = Timer::create(2.0, false, [&](Timer&) { ++fired; });
  loop.addTimer(timer);
  EXPECT_TRUE(timer->isValid());
  advanceAndRun(10);
  advanceAndRun(10);
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(timer->isValid());
  EXPECT_EQ(loop.scheduledCount(), 0u);
}

TEST_F(TimerTest, InvalidatingFromItsOwnCallbackStopsIt) {
  int fired = 0;
  loop.addTimer(Timer::create(1.0, true, [&](Timer& self) {
    if (++fired == 3) self.invalidate();
  }));
  for (int i = 0; i < 6; ++i) advanceAndRun(1);
  EXPECT_EQ(fired, 3);
  EXPECT_EQ(loop.scheduledCount(), 0u) << "the loop let go of the invalidated timer";
}

TEST_F(TimerTest, InvalidatedBeforeItsTimeItNeverFires) {
  int fired = 0;
  auto timer = Timer::create(1.0, true, [&](Timer&) { ++fired; });
  loop.addTimer(timer);
  timer->invalidate();
  loop.addTimer(timer);  // an invalidated timer cannot come back
  advanceAndRun(5);
  EXPECT_EQ(fired, 0);
}

TEST_F(TimerTest, SetFireDateMovesTheNextFiring) {
  std::vector<double> firedAt;
  auto timer = Timer::create(10.0, false, [&](Timer&) { firedAt.push_back(elapsed()); });
  loop.addTimer(timer);
  timer->setFireDate(clock->date().addingTimeInterval(3.0));
  advanceAndRun(2.9);
  EXPECT_TRUE(firedAt.empty());
  advanceAndRun(0.1);
  EXPECT_EQ(firedAt, std::vector<double>{3.0});
}

TEST_F(TimerTest, FireRunsTheCallbackWithoutTouchingTheSchedule) {
  int fired = 0;
  auto repeating = Timer::create(1.0, true, [&](Timer&) { ++fired; });
  loop.addTimer(repeating);
  repeating->fire();
  EXPECT_EQ(fired, 1);
  advanceAndRun(1);
  EXPECT_EQ(fired, 2);
  repeating->invalidate();

  auto oneShot = Timer::create(1.0, false, [&](Timer&) { ++fired; });
  loop.addTimer(oneShot);
  oneShot->fire();
  EXPECT_FALSE(oneShot->isValid());
  advanceAndRun(1);
  EXPECT_EQ(fired, 3);
}

TEST_F(TimerTest, TheLoopKeepsAScheduledTimerAlive) {
  int fired = 0;
  loop.addTimer(Timer::create(1.0, false, [&](Timer&) { ++fired; }));  // no outside reference
  advanceAndRun(1);
  EXPECT_EQ(fired, 1);
}

TEST_F(TimerTest, ScheduledTimerGoesOnTheCallingThreadsLoop) {
  int fired = 0;
  auto timer = Timer::scheduledTimer(0.5, false, [&](Timer&) { ++fired; });
  clock->advance(0.5);
  platform::RunLoop::current().runUntilIdle();
  EXPECT_EQ(fired, 1);
}

// A clock that is not hand-driven (so the loop treats it as real) but that the test moves.
class SteppedClock final : public platform::Clock {
 public:
  double wallTime() const override { return 1e9 + time; }
  double monotonicTime() const override { return time; }
  double time = 100.0;
};

TEST(TimerOnARealClock, MissedPeriodsAreSkipped) {
  auto clock = std::make_shared<SteppedClock>();
  platform::Clock::setCurrent(clock);
  platform::RunLoop loop;
  int fired = 0;
  auto timer = Timer::create(1.0, true, [&](Timer&) { ++fired; });
  loop.addTimer(timer);
  clock->time += 4.5;
  loop.runUntilIdle();
  EXPECT_EQ(fired, 1);
  clock->time += 0.5;  // 105.0: the next slot on the original grid
  loop.runUntilIdle();
  EXPECT_EQ(fired, 2);
  timer->invalidate();
  platform::Clock::setCurrent(nullptr);
}

}  // namespace

namespace {

TEST_F(TimerTest, InvalidatingOrFinishingLetsGoOfWhatTheCallbackHolds) {
  // An owner that keeps its timer, whose callback keeps the owner: the usual cycle, broken when
  // the timer is invalidated (or a one-shot timer has fired).
  struct Owner {
    std::shared_ptr<Timer> timer;
  };
  auto repeatingOwner = std::make_shared<Owner>();
  repeatingOwner->timer = Timer::create(1, true, [keep = repeatingOwner](Timer&) {});
  loop.addTimer(repeatingOwner->timer);
  EXPECT_EQ(repeatingOwner.use_count(), 2);
  repeatingOwner->timer->invalidate();
  EXPECT_EQ(repeatingOwner.use_count(), 1);

  auto oneShotOwner = std::make_shared<Owner>();
  oneShotOwner->timer = Timer::create(1, false, [keep = oneShotOwner](Timer&) {});
  loop.addTimer(oneShotOwner->timer);
  advanceAndRun(1);
  EXPECT_EQ(oneShotOwner.use_count(), 1);
}

}  // namespace
