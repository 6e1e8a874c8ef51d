#pragma once
// Operation queues: operations run on worker threads of their queue, at most
// maxConcurrentOperationCount at a time, higher priority first and otherwise in the order added.
// Each operation sees its own isCancelled(); a cancelled operation that has not started finishes
// without running its work. An exception escaping an operation is logged and the operation ends.
//
// Thread-safety: any thread. Destroying a queue cancels what has not started and waits for what
// is running.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

enum class OperationPriority : int { VeryLow = -8, Low = -4, Normal = 0, High = 4, VeryHigh = 8 };

class Operation : public std::enable_shared_from_this<Operation> {
 public:
  virtual ~Operation() = default;

  // Runs the operation on the calling thread (unless cancelled) and marks it finished.
  void start();
  void cancel();
  bool isCancelled() const;
  bool isExecuting() const;
  bool isFinished() const;
  void waitUntilFinished();

  OperationPriority queuePriority() const;
  void setQueuePriority(OperationPriority priority);
  // Runs after the operation finishes (also when it was cancelled), on the thread that ran it.
  void setCompletionBlock(std::function<void()> block);

 protected:
  // The work. Long work checks isCancelled() and returns early.
  virtual void main() = 0;

 private:
  enum class State { Ready, Executing, Finished };
  mutable std::mutex mutex_;
  std::condition_variable finished_;
  State state_ = State::Ready;
  bool cancelled_ = false;
  OperationPriority priority_ = OperationPriority::Normal;
  std::function<void()> completion_;
};

// An operation made from a function, which receives the operation to ask isCancelled().
class BlockOperation final : public Operation {
  struct Passkey {};

 public:
  using Block = std::function<void(Operation&)>;
  static std::shared_ptr<BlockOperation> create(Block block);
  BlockOperation(Passkey, Block block) : block_(std::move(block)) {}

 protected:
  void main() override;

 private:
  Block block_;
};

class OperationQueue {
 public:
  // Without a limit of its own, a queue runs up to 64 operations at once (threads are made only
  // as operations wait for them), since operations may block.
  static constexpr int kDefaultMaxConcurrentOperationCount = -1;

  OperationQueue();
  ~OperationQueue();
  OperationQueue(const OperationQueue&) = delete;
  OperationQueue& operator=(const OperationQueue&) = delete;

  void addOperation(std::shared_ptr<Operation> operation);
  // Wraps `block` in a BlockOperation and adds it; returns the operation.
  std::shared_ptr<Operation> addOperation(std::function<void(Operation&)> block);

  void setMaxConcurrentOperationCount(int count);
  int maxConcurrentOperationCount() const;
  // A suspended queue starts nothing new; running operations go on.
  void setSuspended(bool suspended);
  bool isSuspended() const;
  void setName(std::string name);
  std::string name() const;

  // Cancels every operation not yet finished: waiting ones finish without running, running ones
  // see isCancelled().
  void cancelAllOperations();
  // Blocks until every operation added has finished. On a suspended queue it returns once nothing
  // is running (the waiting operations stay waiting) rather than blocking for ever.
  void waitUntilAllOperationsAreFinished();
  // Operations added and not yet finished.
  size_t operationCount() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace platform
