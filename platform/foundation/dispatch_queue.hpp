#pragma once
// The global background queues: blocks run on a shared pool of worker threads, the queue of
// higher priority first, each queue's blocks in the order given (several may run at once).
// An exception escaping a block is logged. Thread-safety: any thread.
#include <functional>

namespace platform {

enum class QueuePriority { High, Default, Low, Background };

class DispatchQueue {
 public:
  void async(std::function<void()> block);
  QueuePriority priority() const { return priority_; }

 private:
  friend DispatchQueue& globalQueue(QueuePriority);
  explicit DispatchQueue(QueuePriority priority) : priority_(priority) {}
  QueuePriority priority_;
};

// The process-wide queue of a priority; never destroyed.
DispatchQueue& globalQueue(QueuePriority priority = QueuePriority::Default);

}  // namespace platform
