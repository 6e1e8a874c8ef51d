#pragma once
// The SDK's operation queues: the general queue (batch writes and their listener, crash uploads,
// speed runs; at most 5 at once) and the network-information queue (one at a time, fed only
// while it is empty). Any thread.
#include <functional>
#include <memory>

#include "platform/foundation/operation_queue.hpp"

class AnalyticsOperationCenter {
 public:
  static constexpr int kMaxOperations = 5;

  static AnalyticsOperationCenter& sharedInstance();

  platform::OperationQueue& opQueue() { return opQueue_; }
  platform::OperationQueue& netInfoQueue() { return netInfoQueue_; }

  // Nothing is ignored.
  void addOperation(std::shared_ptr<platform::Operation> operation);
  void addRefreshNetinfoThreadOperation(std::shared_ptr<platform::Operation> operation);
  unsigned getRefreshNetinfoOperationCount() const;
  // The call wrapped in an operation on the general queue (the product's target, selector and
  // object).
  void addSelector(std::function<void()> call);
  // Cancels every operation of both queues: waiting ones do not run, running ones see it.
  bool cancelAll();

  AnalyticsOperationCenter();

 private:
  platform::OperationQueue opQueue_;
  platform::OperationQueue netInfoQueue_;
};
