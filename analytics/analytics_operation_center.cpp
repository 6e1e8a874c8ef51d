/*
 * Routes work to one of two queues whose limits and names are set once in the constructor. Null
 * operations and empty calls are dropped before they reach a queue.
 */
#include "analytics/analytics_operation_center.hpp"

#include "platform/foundation/never_destroyed.hpp"

AnalyticsOperationCenter& AnalyticsOperationCenter::sharedInstance() {
  static platform::NeverDestroyed<AnalyticsOperationCenter> instance;
  return *instance;
}

AnalyticsOperationCenter::AnalyticsOperationCenter() {
  opQueue_.setMaxConcurrentOperationCount(kMaxOperations);
  opQueue_.setName("analytics.op");
  netInfoQueue_.setMaxConcurrentOperationCount(1);
  netInfoQueue_.setName("analytics.netinfo");
}

void AnalyticsOperationCenter::addOperation(std::shared_ptr<platform::Operation> operation) {
  if (operation) opQueue_.addOperation(std::move(operation));
}

void AnalyticsOperationCenter::addRefreshNetinfoThreadOperation(std::shared_ptr<platform::Operation> operation) {
  if (operation) netInfoQueue_.addOperation(std::move(operation));
}

unsigned AnalyticsOperationCenter::getRefreshNetinfoOperationCount() const {
  return static_cast<unsigned>(netInfoQueue_.operationCount());
}

// Goes through addOperation, so plain calls share the general queue's limit with all other
// operations there.
void AnalyticsOperationCenter::addSelector(std::function<void()> call) {
  if (!call) return;
  // The wrapper ignores the operation passed to it, so a call that has begun does not notice
  // cancelAll.
  addOperation(platform::BlockOperation::create([call = std::move(call)](platform::Operation&) { call(); }));
}

bool AnalyticsOperationCenter::cancelAll() {
  opQueue_.cancelAllOperations();
  netInfoQueue_.cancelAllOperations();
  // The answer is true even when nothing was queued.
  return true;
}
