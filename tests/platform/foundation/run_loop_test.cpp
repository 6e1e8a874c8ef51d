/*
 * Checks the order, cancelling, waiting and threading of work on a run loop. Tests on the
 * ManualTime fixture move a clock by hand, so delays of seconds or an hour cost no real time and
 * due times are exact. Callbacks append to local vectors or counters, which the tests compare
 * after the loop has run. The descriptor tests use real pipes, the RunLoopThreads tests share the
 * process's main loop, and the stress test runs a loop of its own on the real clock.
 */
#include "platform/foundation/run_loop.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/timer.hpp"
#include "tests/platform/foundation/manual_time.hpp"

namespace {

using platform::PerformHandle;
using platform::RunLoop;
using platform::Timer;

using RunLoopTest = ManualTime;

// Timers and delayed performs share one order: the due time decides, and scheduling order settles
// ties. The three items due at 2 therefore run as perform, perform, timer, as they were added.
TEST_F(RunLoopTest, DelayedWorkFiresInFireTimeOrderWithTiesInSchedulingOrder) {
  std::vector<std::string> fired;
  int target = 0;
  // The target is only an address that groups performs for cancelPerforms; its value is not used
  // here.
  loop.performAfterDelay(&target, 2.0, [&] { fired.push_back("perform at 2 (first)"); });
  loop.addTimer(Timer::create(1.0, false, [&](Timer&) { fired.push_back("timer at 1"); }));
  loop.performAfterDelay(&target, 2.0, [&] { fired.push_back("perform at 2 (second)"); });
  loop.performAfterDelay(nullptr, 1.5, [&] { fired.push_back("perform at 1.5"); });
  loop.addTimer(Timer::create(2.0, false, [&](Timer&) { fired.push_back("timer at 2 (third)"); }));

  advanceAndRun(0.999);
  EXPECT_TRUE(fired.empty()) << "nothing is due before its time";

  // One advance passes three different due times, so the order has to come from the due times and
  // not from separate runs.
  advanceAndRun(5);
  EXPECT_EQ(fired, (std::vector<std::string>{"timer at 1", "perform at 1.5", "perform at 2 (first)",
                                             "perform at 2 (second)", "timer at 2 (third)"}));
  EXPECT_EQ(loop.scheduledCount(), 0u);
}

TEST_F(RunLoopTest, CancelledPerformsNeverFire) {
  int a = 0, b = 0;
  std::vector<std::string> fired;
  loop.performAfterDelay(&a, 1, [&] { fired.push_back("a1"); });
  PerformHandle b1 = loop.performAfterDelay(&b, 1, [&] { fired.push_back("b1"); });
  loop.performAfterDelay(&a, 2, [&] { fired.push_back("a2"); });
  loop.performAfterDelay(&b, 2, [&] { fired.push_back("b2"); });

  // Cancelling by target takes both a1 and a2, while the handle takes b1 alone. So b2, with the
  // same target as b1, still fires.
  loop.cancelPerforms(&a);
  loop.cancelPerform(b1);
  EXPECT_FALSE(b1.isPending());
  advanceAndRun(3);
  EXPECT_EQ(fired, std::vector<std::string>{"b2"});

  // Cancelling a spent or empty handle is harmless.
  b1.cancel();
  PerformHandle().cancel();
}

TEST_F(RunLoopTest, WorkCancelledByAnEarlierCallbackOfTheSamePassNeverFires) {
  int victim = 0;
  std::vector<std::string> fired;
  // Declared before the canceller, which captures both by reference and is scheduled before they
  // are assigned. They are set by the time the loop runs it.
  PerformHandle byHandle;
  std::shared_ptr<Timer> timer;
  // All due at the same instant, so one pass runs them in scheduling order.
  loop.performAfterDelay(nullptr, 1, [&] {
    fired.push_back("canceller");
    loop.cancelPerforms(&victim);
    byHandle.cancel();
    timer->invalidate();
  });
  loop.performAfterDelay(&victim, 1, [&] { fired.push_back("by target"); });
  byHandle = loop.performAfterDelay(nullptr, 1, [&] { fired.push_back("by handle"); });
  timer = Timer::create(1, true, [&](Timer&) { fired.push_back("timer"); });
  loop.addTimer(timer);
  loop.performAfterDelay(nullptr, 1, [&] { fired.push_back("survivor"); });

  advanceAndRun(1);
  // A second run gives the repeating timer another due time, which would show an invalidation that
  // only skipped the current firing.
  advanceAndRun(10);
  EXPECT_EQ(fired, (std::vector<std::string>{"canceller", "survivor"}));
  EXPECT_FALSE(timer->isValid());
}

TEST_F(RunLoopTest, WorkScheduledDuringAPassRunsInALaterPass) {
  std::vector<int> order;
  loop.performAfterDelay(nullptr, 0, [&] {
    order.push_back(1);
    loop.performAfterDelay(nullptr, 0, [&] { order.push_back(3); });
  });
  loop.performAfterDelay(nullptr, 0, [&] { order.push_back(2); });
  // The count is of callbacks run. The third was due at once, like the second, but was added
  // during the pass and so comes after it.
  EXPECT_EQ(loop.runUntilIdle(), 3u);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// A perform queued during a pass runs at the start of the next pass, before its timers: so
// "queued" before "added" shows that the added work waited for the next pass.
TEST_F(RunLoopTest, TimersAndZeroDelayPerformsAddedDuringAPassWaitForTheNextPass) {
  struct Case {
    const char* name;
    std::function<void(RunLoop&, std::vector<std::string>&)> add;
  };
  const Case cases[] = {
      {"zero-delay perform",
       [](RunLoop& loop, std::vector<std::string>& ran) {
         loop.performAfterDelay(nullptr, 0, [&ran] { ran.push_back("added"); });
       }},
      {"timer due now",
       [](RunLoop& loop, std::vector<std::string>& ran) {
         loop.addTimer(Timer::create(0, false, [&ran](Timer&) { ran.push_back("added"); }));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> ran;
    loop.performAfterDelay(nullptr, 0, [&] {
      ran.push_back("first");
      c.add(loop, ran);
      // Queued after the added work, so an "added" that ran in the same pass would come out ahead
      // of "queued".
      loop.perform([&] { ran.push_back("queued"); });
    });
    loop.runUntilIdle();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "queued", "added"}));
  }
}

TEST_F(RunLoopTest, WorkThatKeepsReschedulingItselfDoesNotHangRunUntilIdle) {
  // Far more firings than runUntilIdle makes passes: reaching it means one pass never ended.
  constexpr int kGiveUp = 1000000;
  int fired = 0;
  std::function<void()> again = [&] {
    // The target is the fixture itself, which gives the cancelPerforms call below a key for
    // whichever firing is still waiting.
    if (++fired < kGiveUp) loop.performAfterDelay(this, 0, again);
  };
  loop.performAfterDelay(this, 0, again);
  loop.runUntilIdle();
  EXPECT_GT(fired, 1);
  EXPECT_LT(fired, kGiveUp);
  // One perform is still scheduled when runUntilIdle gives up. It holds references to this test's
  // locals, so it has to go before they do.
  loop.cancelPerforms(this);
  EXPECT_EQ(loop.scheduledCount(), 0u);
}

TEST_F(RunLoopTest, AHandleIsNoLongerPendingAfterCancelPerforms) {
  int target = 0;
  bool ran = false;
  const PerformHandle handle = loop.performAfterDelay(&target, 1, [&] { ran = true; });
  EXPECT_TRUE(handle.isPending());
  loop.cancelPerforms(&target);
  EXPECT_FALSE(handle.isPending());
  EXPECT_EQ(loop.scheduledCount(), 0u);
  advanceAndRun(2);
  EXPECT_FALSE(ran);
}

TEST_F(RunLoopTest, AThrowingCallbackIsLoggedAndTheLoopGoesOn) {
  std::vector<std::string> ran;
  loop.perform([] { throw std::runtime_error("perform failed"); });
  loop.perform([&] { ran.push_back("next perform"); });
  // An int is no std::exception, so the loop must catch more than that base class.
  loop.performAfterDelay(nullptr, 1, [] { throw 42; });
  int ticks = 0;
  loop.addTimer(Timer::create(1, true, [&](Timer&) {
    ++ticks;
    throw std::logic_error("timer failed");
  }));
  loop.performAfterDelay(nullptr, 1, [&] { ran.push_back("next delayed"); });
  // The first advance runs the two performs and what is due at 1, the second the repeating timer
  // at 2. That makes two ticks, although the first one threw.
  advanceAndRun(1);
  advanceAndRun(1);
  EXPECT_EQ(ran, (std::vector<std::string>{"next perform", "next delayed"}));
  EXPECT_EQ(ticks, 2) << "a repeating timer that throws keeps its schedule";
}

TEST_F(RunLoopTest, WaitingOnAManualClockEndsWhenTheClockIsAdvancedNotAfterRealTime) {
  // run() waits without any timeout of its own: only the clock's advance can wake it for a
  // timer an hour of clock time away.
  std::atomic<bool> fired = false;
  loop.performAfterDelay(nullptr, 3600, [&] {
    fired = true;
    loop.stop();
  });
  // The loop runs on its own thread so that this one can advance the clock while the other waits.
  // If the advance did not wake it, the join below would never return.
  std::thread runner([&] { loop.run(); });
  while (!loop.isRunning()) std::this_thread::yield();
  clock->advance(3600);
  runner.join();
  EXPECT_TRUE(fired);
}

TEST_F(RunLoopTest, RunForMovesAManualClockThroughEachDueTime) {
  std::vector<double> seen;
  // Due times are 180, 360 and 540; the next, 720, lies past the 600 asked for. The callback
  // records the clock as it stands when it runs, so a jump straight to 600 would give 600 three
  // times.
  auto timer = Timer::create(180, true, [&](Timer&) { seen.push_back(elapsed()); });
  loop.addTimer(timer);
  loop.runFor(600);
  EXPECT_EQ(seen, (std::vector<double>{180, 360, 540}));
  EXPECT_EQ(elapsed(), 600);
  timer->invalidate();
}

TEST_F(RunLoopTest, StopFromAnotherThreadEndsRun) {
  std::thread stopper([&] {
    while (!loop.isRunning()) std::this_thread::yield();
    loop.stop();
  });
  loop.run();
  stopper.join();
  EXPECT_FALSE(loop.isRunning());
}

TEST_F(RunLoopTest, PerformFromOtherThreadsRunsOnTheLoopInOrder) {
  std::vector<int> seen;
  std::thread producer([&] {
    for (int i = 0; i < 100; ++i) loop.perform([&seen, i] { seen.push_back(i); });
  });
  // Joined before the loop runs, so the hundred performs are already queued and only their order
  // is in question.
  producer.join();
  loop.runUntilIdle();
  ASSERT_EQ(seen.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
}

// ---- descriptor sources ----

struct Pipe {
  // A pipe whose ends do not block, so a callback can read until nothing is left without hanging
  // the loop. A test that closes an end itself sets it to -1, which keeps the destructor from
  // closing that number again after it may have been reused.
  Pipe() {
    int fds[2];
    EXPECT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    readEnd = fds[0];
    writeEnd = fds[1];
  }
  ~Pipe() {
    if (readEnd >= 0) close(readEnd);
    if (writeEnd >= 0) close(writeEnd);
  }
  void send(char byte) { ASSERT_EQ(write(writeEnd, &byte, 1), 1); }
  int readEnd = -1;
  int writeEnd = -1;
};

TEST_F(RunLoopTest, DescriptorSourcesFireOnReadinessUntilRemoved) {
  Pipe pipe;
  std::string received;
  auto id = loop.addFdSource(pipe.readEnd, platform::FdReadable, [&](int fd, unsigned ready) {
    EXPECT_TRUE(ready & platform::FdReadable);
    char buffer[16];
    auto n = read(fd, buffer, sizeof buffer);
    if (n > 0) received.append(buffer, static_cast<size_t>(n));
  });
  EXPECT_EQ(loop.runUntilIdle(), 0u) << "not ready yet";

  // Written from another thread, so the byte can arrive while the loop is already waiting.
  std::thread writer([&] { pipe.send('x'); });
  EXPECT_TRUE(loop.runUntil([&] { return received == "x"; }, 30));
  writer.join();

  loop.removeFdSource(id);
  // This byte stays unread in the pipe. The descriptor is readable, and only the removal keeps the
  // callback from running.
  pipe.send('y');
  loop.runUntilIdle();
  EXPECT_EQ(received, "x");
}

TEST_F(RunLoopTest, DescriptorSourceReportsWritableAndHangUp) {
  Pipe pipe;
  unsigned writable = 0;
  auto writeId = loop.addFdSource(pipe.writeEnd, platform::FdWritable, [&](int, unsigned ready) { writable = ready; });
  loop.runUntilIdle();
  // An empty pipe stays writable, so this source would go on being ready through the rest of the
  // test.
  loop.removeFdSource(writeId);
  EXPECT_TRUE(writable & platform::FdWritable);

  unsigned hangUp = 0;
  // Declared ahead of the callback, which reads it by reference when it removes itself; by then
  // addFdSource has returned the real id.
  platform::FdSourceId readId = 0;
  readId = loop.addFdSource(pipe.readEnd, platform::FdReadable, [&](int, unsigned ready) {
    hangUp = ready;
    loop.removeFdSource(readId);  // removing itself from its own callback
  });
  // Closing the last write end is what raises the hang-up on the read end. It is reported although
  // the source asked only for readability.
  close(pipe.writeEnd);
  pipe.writeEnd = -1;
  loop.runUntilIdle();
  EXPECT_TRUE(hangUp & platform::FdHangUp);
}

TEST_F(RunLoopTest, ASourceWhoseDescriptorWasClosedIsReportedOnceAndDropped) {
  Pipe pipe;
  std::vector<unsigned> reports;
  loop.addFdSource(pipe.readEnd, platform::FdReadable, [&](int, unsigned ready) { reports.push_back(ready); });
  // The source is still registered under a number that is no longer open, which poll marks as
  // invalid instead of failing the whole call.
  close(pipe.readEnd);
  pipe.readEnd = -1;
  loop.runUntilIdle();  // would never end if the source kept reporting
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0] & platform::FdError);
}

TEST_F(RunLoopTest, ASourceRemovedByAnEarlierCallbackOfTheSamePassIsNotCalled) {
  Pipe first, second;
  first.send('1');
  second.send('2');
  int calls = 0;
  platform::FdSourceId secondId = 0;
  // Reads until the pipe is empty. The loop ends because a read from an empty non-blocking pipe
  // returns -1.
  auto drain = [](int fd) {
    char byte;
    while (read(fd, &byte, 1) > 0) {
    }
  };
  loop.addFdSource(first.readEnd, platform::FdReadable, [&](int fd, unsigned) {
    ++calls;
    drain(fd);
    // Both pipes hold a byte before the pass starts, so the second source is already ready when it
    // is removed. A loop that went through its ready list without looking again would call it and
    // count 2.
    loop.removeFdSource(secondId);
  });
  secondId = loop.addFdSource(second.readEnd, platform::FdReadable, [&](int fd, unsigned) {
    ++calls;
    drain(fd);
  });
  loop.runUntilIdle();
  EXPECT_EQ(calls, 1);
}

// ---- threads and the main loop ----

TEST(RunLoopThreads, EachThreadHasItsOwnLoopAndTheMainLoopIsTheInitialThreads) {
  EXPECT_TRUE(RunLoop::isMainThread());
  EXPECT_EQ(RunLoop::current(), RunLoop::main());
  std::thread worker([] {
    EXPECT_FALSE(RunLoop::isMainThread());
    EXPECT_FALSE(RunLoop::current() == RunLoop::main());
    EXPECT_EQ(RunLoop::current(), RunLoop::current());
  });
  worker.join();
}

TEST(RunLoopThreads, PerformOnMainThreadFromAWorkerWithoutWaiting) {
  std::atomic<bool> ran = false;
  std::atomic<bool> ranOnMain = false;
  std::thread worker([&] {
    platform::performOnMainThread([&] {
      // Stored before ran, so once the main thread sees ran as true this value is set as well.
      ranOnMain = RunLoop::isMainThread();
      ran = true;
    }, false);
  });
  worker.join();
  // The worker has ended, yet nothing ran: without waiting, the call only queues.
  EXPECT_FALSE(ran) << "queued, not run, until the main loop runs";
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return ran.load(); }, 30));
  EXPECT_TRUE(ranOnMain);
}

TEST(RunLoopThreads, PerformOnMainThreadFromAWorkerWaitsUntilDone) {
  int value = 0;  // written on the main thread, read by the worker after the wait: no race
  std::atomic<bool> workerDone = false;
  int seenByWorker = -1;
  std::thread worker([&] {
    platform::performOnMainThread([&] { value = 7; }, true);
    seenByWorker = value;
    workerDone = true;
  });
  // The main loop has to run while the worker waits. Joining first would deadlock, with the worker
  // waiting for main and main for the worker.
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return workerDone.load(); }, 30));
  worker.join();
  EXPECT_EQ(seenByWorker, 7);
}

TEST(RunLoopThreads, AWaitingPerformThatThrowsStillReleasesTheWorker) {
  std::atomic<bool> workerDone = false;
  std::thread worker([&] {
    // The exception stays on the main thread's side. If it left the worker's function, the program
    // would terminate; if the wait were not released, workerDone would never be set.
    platform::performOnMainThread([] { throw std::runtime_error("boom"); }, true);
    workerDone = true;
  });
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return workerDone.load(); }, 30));
  worker.join();
}

TEST(RunLoopThreads, OnTheMainThreadWaitingRunsInlineAndNotWaitingQueues) {
  std::vector<std::string> order;
  platform::performOnMainThread([&] { order.push_back("queued"); }, false);
  platform::MainQueue::async([&] { order.push_back("async"); });
  // Waiting for the queue from the thread that serves it would never end, so the block runs at
  // once, ahead of the two queued before it. Those two keep their order, although they came
  // through different calls.
  platform::performOnMainThread([&] { order.push_back("inline"); }, true);
  EXPECT_EQ(order, std::vector<std::string>{"inline"});
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(order, (std::vector<std::string>{"inline", "queued", "async"}));
}

TEST(RunLoopThreads, SetMainThreadHandsTheRoleToAnotherThread) {
  std::thread other([] {
    RunLoop::setMainThread();
    EXPECT_TRUE(RunLoop::isMainThread());
    EXPECT_EQ(RunLoop::current(), RunLoop::main());
  });
  other.join();
  EXPECT_FALSE(RunLoop::isMainThread());
  // Takes the role back, because the other tests here expect the test thread to be the main one.
  RunLoop::setMainThread();
  EXPECT_TRUE(RunLoop::isMainThread());
}

}  // namespace

namespace {

TEST(RunLoopStress, ThreadsSchedulingAndCancellingWhileTheLoopRuns) {
  // Real clock: the loop waits in poll while four threads perform, schedule and cancel.
  platform::RunLoop loop;
  std::atomic<int> performed = 0, delayedRan = 0, cancelledRan = 0;
  constexpr int kThreads = 4, kRounds = 500;
  std::thread runner([&] { loop.run(); });
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t) {
    producers.emplace_back([&, t] {
      // The address is the target, and it must stay valid and distinct until the cancelPerforms
      // call at the end of this thread's work.
      const int key = t;  // a distinct target per thread
      for (int i = 0; i < kRounds; ++i) {
        loop.perform([&] { ++performed; });
        loop.performAfterDelay(nullptr, 0, [&] { ++delayedRan; });
        // Due in an hour, so it can run only through a fault in cancelling. Odd rounds cancel by
        // handle, 250 per thread, and the even rounds' 250 are left to cancelPerforms.
        auto doomed = loop.performAfterDelay(&key, 3600, [&] { ++cancelledRan; });
        if (i % 2) doomed.cancel();
      }
      loop.cancelPerforms(&key);
    });
  }
  for (auto& producer : producers) producer.join();
  // Let the loop drain what is due, then stop it from here.
  loop.perform([&] { loop.stop(); });
  runner.join();
  // Runs on this thread what was still due when the loop stopped; without it the delayed count
  // could fall short of 2000.
  loop.runUntilIdle();
  EXPECT_EQ(performed, kThreads * kRounds);
  EXPECT_EQ(delayedRan, kThreads * kRounds);
  EXPECT_EQ(cancelledRan, 0);
  EXPECT_EQ(loop.scheduledCount(), 0u);
}

}  // namespace
