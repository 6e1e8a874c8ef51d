/*
 * Checks Thread, a named worker that is asked to stop rather than killed, and the global queue
 * that runs blocks on pooled threads. The tests synchronise through atomics and joins: they spin
 * until a flag or counter moves, then check what the worker left behind. Clock::setCurrent
 * replaces the clock for the whole process, so the test that uses it puts it back.
 */
#include "platform/foundation/thread.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>

#include "platform/foundation/clock.hpp"
#include "platform/foundation/dispatch_queue.hpp"
#include "platform/foundation/timer.hpp"

namespace {

using platform::Thread;

TEST(Thread, RunsItsBodyNamedAndStopsWhenAsked) {
  std::string seenName;
  std::atomic<int> rounds = 0;
  {
    Thread worker("tile worker", [&](Thread& self) {
      // A plain string is enough here: the test reads it only after the join, which orders the
      // write before the read.
      seenName = Thread::currentName();
      while (!self.stopRequested()) {
        ++rounds;
        self.waitFor(0.001);
      }
    });
    while (rounds == 0) std::this_thread::yield();
  }  // destruction requests the stop and joins
  EXPECT_EQ(seenName, "tile worker");
  EXPECT_GT(rounds, 0);
}

TEST(Thread, WaitForEndsEarlyOnStop) {
  std::atomic<int> result = -1;
  // waitFor returns true when the time has passed and false when a stop ends it. The stop may
  // arrive before the wait begins, and the result must still be 0; otherwise the join would hang
  // for an hour.
  Thread worker("sleeper", [&](Thread& self) { result = self.waitFor(3600) ? 1 : 0; });
  worker.requestStop();
  worker.join();
  EXPECT_EQ(result, 0);
}

TEST(Thread, WaitForOnAManualClockWakesWhenTheClockIsAdvanced) {
  auto clock = std::make_shared<platform::ManualClock>();
  // Installed before the worker starts, so that its wait is measured on this clock.
  platform::Clock::setCurrent(clock);
  std::atomic<int> result = -1;
  std::atomic<bool> waiting = false;
  {
    Thread worker("ticker", [&](Thread& self) {
      waiting = true;
      result = self.waitFor(1.0) ? 1 : 0;  // an hour would do as well: the clock does not sleep
    });
    while (!waiting) std::this_thread::yield();
    // Keep moving the clock until the sleeper notices (it may start its wait after a step).
    while (result == -1) {
      clock->advance(0.25);
      std::this_thread::yield();
    }
    worker.join();
  }
  EXPECT_EQ(result, 1);
  platform::Clock::setCurrent(nullptr);
}

TEST(Thread, AnEscapingExceptionIsLoggedNotFatal) {
  Thread worker("thrower", [](Thread&) { throw std::runtime_error("worker failed"); });
  worker.join();
  // Reaching this line is the check: an exception leaving a bare std::thread would end the
  // process.
  SUCCEED();
}

TEST(Thread, WithARunLoopItRunsWorkHandedToItUntilStopped) {
  Thread worker("loop worker", nullptr, Thread::Loop::RunAfterBody);
  std::atomic<bool> onWorker = false;
  std::atomic<bool> timerFired = false;
  // The outer block sets onWorker before it schedules the timer, so once timerFired is seen,
  // onWorker is final.
  worker.runLoop().perform([&] {
    onWorker = platform::RunLoop::current() == worker.runLoop();
    // Timers scheduled from the thread land on its own loop.
    platform::Timer::scheduledTimer(0.001, false, [&](platform::Timer&) { timerFired = true; });
  });
  while (!timerFired) std::this_thread::yield();
  EXPECT_TRUE(onWorker);
  worker.requestStop();
  worker.join();
  EXPECT_FALSE(worker.runLoop().isRunning());
}

TEST(GlobalQueue, RunsBlocksOnWorkerThreads) {
  std::atomic<int> done = 0;
  const auto caller = std::this_thread::get_id();
  std::atomic<bool> offCaller = true;
  for (int i = 0; i < 50; ++i) {
    platform::globalQueue().async([&] {
      // Written before the count goes up, so the flag is settled once the test has seen all 51
      // increments.
      if (std::this_thread::get_id() == caller) offCaller = false;
      ++done;
    });
  }
  // The throwing block is not counted. The one queued after it is, which makes 50 + 1 = 51 and
  // shows that the queue still works after an exception.
  platform::globalQueue(platform::QueuePriority::Background).async([] { throw std::runtime_error("logged"); });
  platform::globalQueue(platform::QueuePriority::Background).async([&] { ++done; });
  while (done < 51) std::this_thread::yield();
  EXPECT_TRUE(offCaller);
}

// A child forked while the pool's workers wait for work has none of them: its blocks still run.
TEST(GlobalQueue, RunsBlocksInAForkedChild) {
  std::atomic<bool> ran = false;
  platform::globalQueue().async([&] { ran = true; });
  while (!ran) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the worker is back waiting
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::atomic<bool> childRan = false;
    platform::globalQueue().async([&] { childRan = true; });
    // Gives up after 500 × 10 ms, about five seconds, so that a block that never runs gives exit
    // code 1 instead of leaving the parent stuck in waitpid.
    for (int i = 0; i < 500 && !childRan; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // _exit ends the child at once, without running the parent's exit handlers or the remaining
    // tests a second time.
    _exit(childRan ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's block never ran";
}

}  // namespace
