/*
 * Runs operations on detached worker threads, started on demand and ended when there is nothing
 * they may take. Adding an operation puts it in the waiting list under the queue's mutex; a worker
 * moves it to the running list, releases the mutex, calls start() and then drops it. start() takes
 * the operation from Ready through Executing to Finished under the operation's own mutex, but
 * calls main() and the completion block outside it. The queue takes operation mutexes while
 * holding its own, so code that holds an operation's mutex must not call into a queue.
 */
#include "platform/foundation/operation_queue.hpp"

#include <algorithm>
#include <deque>
#include <exception>
#include <thread>
#include <vector>

#include "platform/foundation/log.hpp"
#include "platform/foundation/thread.hpp"

namespace platform {
namespace {

void logEscaped(const std::string& where, const char* what) {
  log(LogLevel::Error, "OperationQueue", where + ": an operation threw: " + what);
}

// Operations often block (synchronous requests, loops that sleep), so a queue without a limit
// of its own grows threads as the work needs them, up to this many.
constexpr int kDefaultConcurrency = 64;

}  // namespace

// ---- Operation ----

void Operation::start() {
  // Copied under the same lock that sets Executing: a cancel() after that point no longer keeps
  // main() from running and shows only through isCancelled().
  bool cancelled;
  {
    std::lock_guard lock(mutex_);
    if (state_ != State::Ready) return;  // an operation runs once
    state_ = State::Executing;
    cancelled = cancelled_;
  }
  if (!cancelled) {
    try {
      main();
    } catch (const std::exception& e) {
      logEscaped(Thread::currentName(), e.what());
    } catch (...) {
      logEscaped(Thread::currentName(), "a non-standard exception");
    }
  }
  std::function<void()> completion;
  {
    // Moving the block out lets it run without the mutex, so it may call back into this operation.
    // A block set after this point is never run.
    std::lock_guard lock(mutex_);
    state_ = State::Finished;
    completion = std::move(completion_);
  }
  // Waiters wake before the completion block runs, so waitUntilFinished() may return while that
  // block is still going.
  finished_.notify_all();
  if (completion) {
    try {
      completion();
    } catch (const std::exception& e) {
      logEscaped("completion block", e.what());
    } catch (...) {
      logEscaped("completion block", "a non-standard exception");
    }
  }
}

void Operation::cancel() {
  std::lock_guard lock(mutex_);
  // A cancel after the end changes nothing, so isCancelled() keeps telling whether the request
  // came before the operation finished.
  if (state_ != State::Finished) cancelled_ = true;
}

bool Operation::isCancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

bool Operation::isExecuting() const {
  std::lock_guard lock(mutex_);
  return state_ == State::Executing;
}

bool Operation::isFinished() const {
  std::lock_guard lock(mutex_);
  return state_ == State::Finished;
}

void Operation::waitUntilFinished() {
  std::unique_lock lock(mutex_);
  // Returns at once if already finished. Nothing here starts the operation, so some other thread
  // must.
  finished_.wait(lock, [&] { return state_ == State::Finished; });
}

OperationPriority Operation::queuePriority() const {
  std::lock_guard lock(mutex_);
  return priority_;
}

void Operation::setQueuePriority(OperationPriority priority) {
  std::lock_guard lock(mutex_);
  // Priorities are read when a worker picks its next operation, so a change counts while the
  // operation waits and has no effect once it runs.
  priority_ = priority;
}

void Operation::setCompletionBlock(std::function<void()> block) {
  std::lock_guard lock(mutex_);
  completion_ = std::move(block);
}

std::shared_ptr<BlockOperation> BlockOperation::create(Block block) {
  return std::make_shared<BlockOperation>(Passkey{}, std::move(block));
}

void BlockOperation::main() {
  // Calling an empty std::function would throw; without a block the operation just finishes.
  if (block_) block_(*this);
}

// ---- OperationQueue ----

// Shared with the queue's worker threads, which may outlive the queue object by a moment.
struct OperationQueue::State : std::enable_shared_from_this<OperationQueue::State> {
  mutable std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::shared_ptr<Operation>> waiting;
  std::vector<std::shared_ptr<Operation>> running;
  int maxConcurrent = kDefaultMaxConcurrentOperationCount;
  int workers = 0;
  bool suspended = false;
  std::string name = "OperationQueue";

  // The stored default of -1 gives 64; a stored 3 gives 3.
  int limitLocked() const { return maxConcurrent > 0 ? maxConcurrent : kDefaultConcurrency; }

  // Under the lock: starts workers until the limit or the waiting operations are used up.
  void startWorkersLocked() {
    // One worker per unfinished operation, up to the limit. With 2 running on 2 workers and 1
    // waiting, 2 < 3 starts a third; under a limit of 2 none starts, and a worker that finishes
    // takes the waiting one.
    while (!suspended && workers < limitLocked() && workers < static_cast<int>(waiting.size() + running.size())) {
      ++workers;
      // The captured pointer keeps State alive until the detached thread ends.
      std::thread([self = shared_from_this()] { self->work(); }).detach();
    }
  }

  // Takes the waiting operation of highest priority, the earliest added among equals.
  std::shared_ptr<Operation> takeNextLocked() {
    // The caller makes sure that waiting is not empty, since best is dereferenced below without a
    // check.
    auto best = waiting.end();
    for (auto it = waiting.begin(); it != waiting.end(); ++it) {
      // The strict comparison keeps the earliest among equals: of priorities 0, 4, 4 the second is
      // taken.
      if (best == waiting.end() || (*it)->queuePriority() > (*best)->queuePriority()) best = it;
    }
    auto operation = std::move(*best);
    waiting.erase(best);
    return operation;
  }

  void work() {
    std::unique_lock lock(mutex);
    Thread::setCurrentName(name);
    // Tested again after each operation, so suspending or lowering the limit takes effect between
    // operations. If the limit drops from 3 to 1 with 3 running, the first to finish sees 2 still
    // running and leaves.
    while (!suspended && !waiting.empty() && static_cast<int>(running.size()) < limitLocked()) {
      auto operation = takeNextLocked();
      running.push_back(operation);
      // Released while the operation runs, so that other workers can take work and the operation
      // itself can use the queue.
      lock.unlock();
      operation->start();
      lock.lock();
      std::erase(running, operation);
      changed.notify_all();
    }
    // Done under the same lock as the last loop test, so an operation added meanwhile is either
    // seen by this worker or finds the count already lowered and gets a new one.
    --workers;
    changed.notify_all();
  }
};

OperationQueue::OperationQueue() : state_(std::make_shared<State>()) {}

OperationQueue::~OperationQueue() {
  cancelAllOperations();
  setSuspended(false);  // let cancelled waiting operations finish (without running)
  // Waits for the worker count to reach 0, so a queue must not be destroyed from one of its own
  // operations.
  waitUntilAllOperationsAreFinished();
}

void OperationQueue::addOperation(std::shared_ptr<Operation> operation) {
  if (!operation || operation->isFinished() || operation->isExecuting()) return;
  std::lock_guard lock(state_->mutex);
  state_->waiting.push_back(std::move(operation));
  state_->startWorkersLocked();
}

std::shared_ptr<Operation> OperationQueue::addOperation(std::function<void(Operation&)> block) {
  auto operation = BlockOperation::create(std::move(block));
  addOperation(operation);
  return operation;
}

void OperationQueue::setMaxConcurrentOperationCount(int count) {
  std::lock_guard lock(state_->mutex);
  // Zero and negative counts are all stored as -1, which is what the getter then returns, not 64.
  state_->maxConcurrent = count > 0 ? count : kDefaultMaxConcurrentOperationCount;
  state_->startWorkersLocked();
}

int OperationQueue::maxConcurrentOperationCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->maxConcurrent;
}

void OperationQueue::setSuspended(bool suspended) {
  std::lock_guard lock(state_->mutex);
  state_->suspended = suspended;
  // Starts nothing when suspending, because the loop tests the flag just set; when resuming, it
  // brings back workers for what is waiting.
  state_->startWorkersLocked();
}

bool OperationQueue::isSuspended() const {
  std::lock_guard lock(state_->mutex);
  return state_->suspended;
}

void OperationQueue::setName(std::string name) {
  std::lock_guard lock(state_->mutex);
  // A worker reads the name once as it begins, so threads already running keep the old one.
  state_->name = std::move(name);
}

std::string OperationQueue::name() const {
  std::lock_guard lock(state_->mutex);
  return state_->name;
}

void OperationQueue::cancelAllOperations() {
  std::lock_guard lock(state_->mutex);
  for (auto& operation : state_->waiting) operation->cancel();
  for (auto& operation : state_->running) operation->cancel();
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
  std::unique_lock lock(state_->mutex);
  state_->changed.wait(lock, [&] {
    // Lets a suspended queue count as done with operations still waiting: with 3 waiting and 1
    // running, the wait ends when the running one is dropped and its worker has left.
    const bool stuck = state_->suspended && state_->running.empty();
    return (state_->waiting.empty() || stuck) && state_->running.empty() && state_->workers == 0;
  });
}

size_t OperationQueue::operationCount() const {
  std::lock_guard lock(state_->mutex);
  // An operation counts until its worker drops it from running, thus also during its completion
  // block, when isFinished() is already true.
  return state_->waiting.size() + state_->running.size();
}

}  // namespace platform
