#pragma once
// The SDK's operation queues: the general queue (batch writes and their listener, uploads taken
// by the SDK, at most 5 at once) and the network-information queue (one at a time). Any thread.
#include "platform/foundation/operation_queue.hpp"

class AnalyticsOperationCenter {
 public:
  static AnalyticsOperationCenter& sharedInstance();

  platform::OperationQueue& opQueue() { return opQueue_; }
  platform::OperationQueue& netInfoQueue() { return netInfoQueue_; }

  AnalyticsOperationCenter();

 private:
  platform::OperationQueue opQueue_;
  platform::OperationQueue netInfoQueue_;
};
