/*
 * Counts the frames a display link delivers while the test moves time, mostly through the
 * ManualTime fixture's clock and loop. A link gives frames only while it is on a run loop and not
 * paused, and each callback receives the link itself, so it can read the timestamp or stop the
 * link. With a hand-driven clock every frame period passed is delivered; the last test uses a
 * clock the loop takes for real, where missed frames are dropped.
 */
#include "platform/foundation/display_link.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/foundation/timer.hpp"
#include "tests/platform/foundation/manual_time.hpp"

namespace {

using platform::DisplayLink;
using platform::Timer;

using DisplayLinkTest = ManualTime;

constexpr double kFrame = 1.0 / 60.0;

TEST_F(DisplayLinkTest, TicksOncePerFramePeriodAsTimeIsAdvanced) {
  std::vector<double> stamps;
  auto link = DisplayLink::create([&](DisplayLink& l) { stamps.push_back(l.timestamp()); });
  link->addToRunLoop(loop);
  advanceAndRun(1.0);
  ASSERT_EQ(stamps.size(), 60u);
  for (size_t i = 1; i < stamps.size(); ++i) EXPECT_NEAR(stamps[i] - stamps[i - 1], kFrame, 1e-9);
  EXPECT_LE(stamps.back(), clock->monotonicTime());
  EXPECT_EQ(link->duration(), kFrame);

  advanceAndRun(kFrame);
  EXPECT_EQ(stamps.size(), 61u);
  link->invalidate();
}

TEST_F(DisplayLinkTest, FramesInterleaveWithTimersInTimeOrder) {
  int frames = 0;
  // Stays -1 if the timer never fires, which 0 could not tell from firing before the first frame.
  int framesSeenByTimer = -1;
  auto link = DisplayLink::create([&](DisplayLink&) { ++frames; });
  link->addToRunLoop(loop);
  // Frame 30 falls at 0.5 s and frame 31 at about 0.517 s, so 0.505 lies between them, clear of
  // rounding at either.
  loop.addTimer(Timer::create(0.505, false, [&](Timer&) { framesSeenByTimer = frames; }));
  advanceAndRun(1.0);
  EXPECT_EQ(framesSeenByTimer, 30);  // the frames up to 0.5 s came first
  EXPECT_EQ(frames, 60);
  link->invalidate();
}

TEST_F(DisplayLinkTest, FrameIntervalPauseAndRemoval) {
  int frames = 0;
  auto link = DisplayLink::create([&](DisplayLink&) { ++frames; });
  link->setFrameInterval(2);
  link->addToRunLoop(loop);
  advanceAndRun(1.0);
  // Every second period gives a frame: 60 / 2 = 30.
  EXPECT_EQ(frames, 30);

  link->setPaused(true);
  EXPECT_TRUE(link->isPaused());
  advanceAndRun(1.0);
  EXPECT_EQ(frames, 30);

  link->setFrameInterval(1);
  link->setPaused(false);
  advanceAndRun(0.5);
  // Half a second adds 30 frames to the earlier 30. The second spent paused is not made up
  // afterwards.
  EXPECT_EQ(frames, 60);

  link->removeFromRunLoop();
  advanceAndRun(1.0);
  EXPECT_EQ(frames, 60);

  link->addToRunLoop(loop);  // a removed link can be added again
  advanceAndRun(0.5);
  EXPECT_EQ(frames, 90);
  link->invalidate();
  advanceAndRun(1.0);
  EXPECT_EQ(frames, 90);
  // An invalidated link leaves nothing scheduled on the loop.
  EXPECT_EQ(loop.scheduledCount(), 0u);
}

TEST_F(DisplayLinkTest, PausingOrInvalidatingFromItsOwnCallbackStopsFrames) {
  int frames = 0;
  auto pauser = DisplayLink::create([&](DisplayLink& l) {
    // The frame that pauses is itself counted, so the total stops at exactly 5.
    if (++frames == 5) l.setPaused(true);
  });
  pauser->addToRunLoop(loop);
  int invalidatedFrames = 0;
  auto invalidator = DisplayLink::create([&](DisplayLink& l) {
    if (++invalidatedFrames == 3) l.invalidate();
  });
  invalidator->addToRunLoop(loop);
  advanceAndRun(1.0);
  EXPECT_EQ(frames, 5);
  EXPECT_EQ(invalidatedFrames, 3);
  // A paused link can still be resumed, so it needs its own invalidate; the other link ended
  // itself.
  pauser->invalidate();
}

// Moved by the test, but not hand-driven: the loop treats it as a real clock.
class SteppedClock final : public platform::Clock {
 public:
  double wallTime() const override { return 1e9 + time; }
  double monotonicTime() const override { return time; }
  double time = 100.0;
};

TEST(DisplayLinkOnARealClock, DropsFramesTheLoopWasTooBusyFor) {
  auto clock = std::make_shared<SteppedClock>();
  platform::Clock::setCurrent(clock);
  platform::RunLoop loop;
  std::vector<double> stamps;
  auto link = DisplayLink::create([&](DisplayLink& l) { stamps.push_back(l.timestamp()); });
  link->addToRunLoop(loop);
  clock->time += 0.5;
  loop.runUntilIdle();
  // Half a second spans 30 periods, yet one callback stands for all of them, so a stalled loop
  // does not face a burst of late frames.
  ASSERT_EQ(stamps.size(), 1u);
  clock->time += kFrame;
  loop.runUntilIdle();
  ASSERT_EQ(stamps.size(), 2u);
  // Still on the refresh grid.
  EXPECT_NEAR(std::remainder(stamps[1], kFrame), 0.0, 1e-9);
  link->invalidate();
  // The clock is process-wide, so the default is restored for the tests that follow.
  platform::Clock::setCurrent(nullptr);
}

}  // namespace
