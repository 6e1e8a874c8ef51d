/*
 * Runs small operations on an OperationQueue and checks its concurrency limit, cancellation,
 * priority order, handling of exceptions and shutdown. Most tests hold an operation inside its
 * work with a Gate, use waitUntil to be sure it has started, change the queue, then open the gate
 * and wait for the queue to empty. Results are read only after that wait, and those written by
 * workers are atomic or guarded by a mutex. The last test drives a single operation without a
 * queue.
 */
#include "platform/foundation/operation_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using platform::BlockOperation;
using platform::Operation;
using platform::OperationPriority;
using platform::OperationQueue;

// Holds operations inside their work until the test opens it.
class Gate {
 public:
  // The condition is checked under the lock, so a gate opened earlier lets the caller straight
  // through and a spurious wake-up does not. Once open, a gate stays open.
  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return open_; });
  }
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    // Notified after the lock is released, so woken threads do not at once block on the mutex.
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// Polls once a millisecond and has no time limit, so a condition that never comes true hangs the
// test.
void waitUntil(const std::function<bool()>& condition) {
  while (!condition()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(OperationQueue, NeverRunsMoreThanTheMaximumAtOnce) {
  for (int limit : {1, 3}) {
    OperationQueue queue;
    queue.setMaxConcurrentOperationCount(limit);
    std::atomic<int> running = 0, peak = 0, done = 0;
    for (int i = 0; i < 12; ++i) {
      queue.addOperation([&](Operation&) {
        const int now = ++running;
        int seen = peak.load();
        // Raises the peak to `now` without a lock. A failed exchange reloads `seen`, so the loop
        // ends when this value is stored or another thread has stored one at least as high.
        while (now > seen && !peak.compare_exchange_weak(seen, now)) {
        }
        // Stay until the queue has filled every slot it may use (with a guard against a hang),
        // so a limit that is not enforced shows as a higher peak.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (running.load() < limit && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        --running;
        ++done;
      });
    }
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(done, 12);
    EXPECT_EQ(queue.operationCount(), 0u);
    EXPECT_EQ(peak, limit) << "operations run side by side, never more than the limit";
  }
}

TEST(OperationQueue, CancelAllSkipsWaitingOperationsAndTellsRunningOnes) {
  OperationQueue queue;
  queue.setMaxConcurrentOperationCount(1);
  Gate gate;
  std::atomic<bool> started = false;
  std::atomic<bool> runningSawCancel = false;
  std::atomic<int> waitingRan = 0;
  std::atomic<int> completions = 0;

  auto running = queue.addOperation([&](Operation& self) {
    started = true;
    gate.wait();
    // Read after the gate opens, which the test does only after cancelling, so the flag must
    // already be set.
    runningSawCancel = self.isCancelled();
  });
  std::vector<std::shared_ptr<Operation>> waiting;
  for (int i = 0; i < 5; ++i) {
    auto op = BlockOperation::create([&](Operation&) { ++waitingRan; });
    op->setCompletionBlock([&] { ++completions; });
    waiting.push_back(op);
    queue.addOperation(op);
  }
  // Without this wait the first operation could be cancelled before it started, and its work would
  // never see the flag.
  waitUntil([&] { return started.load(); });

  auto untouched = BlockOperation::create([](Operation&) {});  // not on the queue
  queue.cancelAllOperations();
  gate.open();
  queue.waitUntilAllOperationsAreFinished();

  EXPECT_TRUE(runningSawCancel);
  EXPECT_EQ(waitingRan, 0);
  // The five completions come from the waiting operations: their work is skipped, but their
  // completion blocks still run.
  EXPECT_EQ(completions, 5) << "cancelled operations still finish";
  for (auto& op : waiting) EXPECT_TRUE(op->isFinished() && op->isCancelled());
  EXPECT_FALSE(untouched->isCancelled());

  // The queue goes on working after a cancel-all.
  std::atomic<bool> later = false;
  queue.addOperation([&](Operation&) { later = true; });
  queue.waitUntilAllOperationsAreFinished();
  EXPECT_TRUE(later);
}

TEST(OperationQueue, EachOperationSeesOnlyItsOwnCancellation) {
  OperationQueue queue;
  queue.setMaxConcurrentOperationCount(2);
  Gate gate;
  std::atomic<int> started = 0;
  // Both flags start at the opposite of the expected result, so an operation that never ran fails
  // the test.
  std::atomic<bool> firstCancelled = false, secondCancelled = true;
  auto first = queue.addOperation([&](Operation& self) {
    ++started;
    gate.wait();
    firstCancelled = self.isCancelled();
  });
  queue.addOperation([&](Operation& self) {
    ++started;
    gate.wait();
    secondCancelled = self.isCancelled();
  });
  // Both operations must be inside their work at once, which needs the limit of 2 set above.
  waitUntil([&] { return started == 2; });
  first->cancel();
  gate.open();
  queue.waitUntilAllOperationsAreFinished();
  EXPECT_TRUE(firstCancelled);
  EXPECT_FALSE(secondCancelled);
}

TEST(OperationQueue, HigherPriorityRunsFirstThenOrderAdded) {
  OperationQueue queue;
  queue.setMaxConcurrentOperationCount(1);
  // Suspended while adding, so that all five are waiting when the first is chosen; otherwise
  // operation 1 could start before the others arrive.
  queue.setSuspended(true);
  std::mutex mutex;
  std::vector<int> order;
  auto add = [&](int id, OperationPriority priority) {
    auto op = BlockOperation::create([&, id](Operation&) {
      std::lock_guard lock(mutex);
      order.push_back(id);
    });
    op->setQueuePriority(priority);
    queue.addOperation(op);
  };
  add(1, OperationPriority::Low);
  add(2, OperationPriority::Normal);
  add(3, OperationPriority::VeryHigh);
  add(4, OperationPriority::Normal);
  add(5, OperationPriority::VeryLow);
  EXPECT_EQ(queue.operationCount(), 5u);
  queue.setSuspended(false);
  queue.waitUntilAllOperationsAreFinished();
  // VeryHigh 3 leads, the Normal pair 2 and 4 keeps its order of adding, then come Low 1 and
  // VeryLow 5.
  EXPECT_EQ(order, (std::vector<int>{3, 2, 4, 1, 5}));
}

TEST(OperationQueue, AThrowingOperationIsLoggedAndFinishes) {
  OperationQueue queue;
  queue.setMaxConcurrentOperationCount(1);
  auto bad = queue.addOperation([](Operation&) { throw std::runtime_error("failed"); });
  std::atomic<bool> next = false;
  // With one slot, this can only run if the throwing operation gave its slot back.
  queue.addOperation([&](Operation&) { next = true; });
  queue.waitUntilAllOperationsAreFinished();
  EXPECT_TRUE(bad->isFinished());
  EXPECT_TRUE(next);
}

TEST(OperationQueue, DestroyingTheQueueCancelsWaitingWorkAndWaitsForRunningWork) {
  std::atomic<int> ran = 0;
  std::atomic<bool> finishedRunning = false;
  Gate gate;
  std::atomic<bool> started = false;
  // Declared outside the block so that it can be joined after the queue's destructor has returned.
  std::thread opener;
  {
    OperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    queue.addOperation([&](Operation&) {
      started = true;
      gate.wait();
      finishedRunning = true;
    });
    std::vector<std::shared_ptr<Operation>> waiting;
    for (int i = 0; i < 3; ++i) waiting.push_back(queue.addOperation([&](Operation&) { ++ran; }));
    waitUntil([&] { return started.load(); });
    // Release the running operation only once the destructor has cancelled the waiting ones.
    opener = std::thread([&gate, waiting] {
      // Cancelling the last waiting operation is the sign that the destructor is at work. The
      // thread holds its own copies of the shared pointers, so the operations stay alive while it
      // polls.
      waitUntil([&] { return waiting.back()->isCancelled(); });
      gate.open();
    });
  }  // the destructor waits for the running operation, which the opener releases
  opener.join();
  EXPECT_TRUE(finishedRunning);
  EXPECT_EQ(ran, 0);
}

TEST(Operation, StartsOnceAndWaitUntilFinishedReturnsAfterIt) {
  int runs = 0;
  auto op = BlockOperation::create([&](Operation&) { ++runs; });
  std::thread runner([&] { op->start(); });
  // May be reached before the runner calls start(), so waiting on an operation that has not
  // started must work as well.
  op->waitUntilFinished();
  runner.join();
  op->start();
  // The second start() did nothing. A plain int is enough because the runner was joined before it
  // is read.
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(op->isFinished());
}

}  // namespace
