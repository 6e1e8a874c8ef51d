// The script player on the real clock when the main loop stalls: a press keeps its length and the
// gestures after it their order and distance, instead of arriving all at once when the loop wakes.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/foundation/clock.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/shell/script_player.hpp"

namespace platform {
namespace {

struct Delivered {
  double at;
  TouchPhase phase;
  Point location;
};

class ScriptPlayerStall : public ::testing::Test {
 protected:
  void SetUp() override { Clock::setCurrent(nullptr); }
  void TearDown() override { RunLoop::main().cancelPerforms(this); }

  // Plays `script`, stalling the main loop for `stallSeconds` from `stallAt` (script time), and
  // returns every touch delivered.
  std::vector<Delivered> play(const std::string& script, double stallAt, double stallSeconds) {
    auto actions = parseSessionScript(script);
    EXPECT_TRUE(actions.ok());
    std::vector<Delivered> delivered;
    ScriptPlayer player(*actions, ".", {nullptr, [&](const std::vector<TouchInput>& inputs) {
                                          for (const auto& input : inputs) {
                                            delivered.push_back({Clock::current()->monotonicTime(), input.phase,
                                                                 input.location});
                                          }
                                        }});
    RunLoop::main().performAfterDelay(this, stallAt, [stallSeconds] {
      std::this_thread::sleep_for(std::chrono::duration<double>(stallSeconds));
    });
    player.start();
    const double end = Clock::current()->monotonicTime() + 30;
    while (!player.isFinished() && Clock::current()->monotonicTime() < end) RunLoop::main().runFor(0.05);
    EXPECT_TRUE(player.isFinished());
    return delivered;
  }
};

TEST_F(ScriptPlayerStall, APressAcrossAStallKeepsItsLengthAndTheNextTapComesAfterIt) {
  // The loop sleeps through the whole press (0.1 to 0.4) and the tap's touch-down (0.5).
  const auto touches = play("0.1 press 10 10 0.3\n0.5 tap 20 20\n", 0.05, 0.7);
  ASSERT_EQ(touches.size(), 4u);
  const struct {
    TouchPhase phase;
    double x;
  } expected[] = {{TouchPhase::Began, 10}, {TouchPhase::Ended, 10}, {TouchPhase::Began, 20}, {TouchPhase::Ended, 20}};
  for (size_t i = 0; i < touches.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(touches[i].phase, expected[i].phase);
    EXPECT_EQ(touches[i].location.x, expected[i].x);
  }
  // The script's distances stand (a little under, for the frame of slack a late perform may take).
  EXPECT_GE(touches[1].at - touches[0].at, 0.3 - 1.0 / 60) << "the press held as long as written";
  EXPECT_GE(touches[2].at - touches[1].at, 0.1 - 1.0 / 60) << "the tap after the press's lift";
}

TEST_F(ScriptPlayerStall, ADragInterruptedByAStallStillMovesStepByStep) {
  // The stall falls in the middle of the drag.
  const auto touches = play("0.1 drag 0 0 100 0 0.5\n", 0.3, 0.6);
  ASSERT_GE(touches.size(), 4u);
  EXPECT_EQ(touches.front().phase, TouchPhase::Began);
  EXPECT_EQ(touches.back().phase, TouchPhase::Ended);
  // After the stall, the moves still come a frame or so apart, not in one burst.
  int burst = 0;
  for (size_t i = 1; i + 1 < touches.size(); ++i) {
    if (touches[i + 1].at - touches[i].at < 1e-3) ++burst;
  }
  EXPECT_LE(burst, 1) << "at most the step that was due as the stall began comes with the next";
  for (size_t i = 1; i < touches.size(); ++i) EXPECT_GE(touches[i].location.x, touches[i - 1].location.x);
}

}  // namespace
}  // namespace platform
