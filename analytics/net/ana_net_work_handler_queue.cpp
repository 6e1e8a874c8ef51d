/*
 * Turns a queued request into a running handler. A factory is looked up by the request's handler
 * key, the handler it makes is given the request, and an operation that calls start() goes onto
 * the operation queue. One mutex guards both the registry and the list of handlers, and it is
 * released before factories or handlers are called.
 */
#include "analytics/net/ana_net_work_handler_queue.hpp"

#include "analytics/ana_log.hpp"
#include "platform/foundation/never_destroyed.hpp"

AnaNetWorkHandlerQueue& AnaNetWorkHandlerQueue::sharedInstance() {
  static platform::NeverDestroyed<AnaNetWorkHandlerQueue> instance;
  return *instance;
}

AnaNetWorkHandlerQueue::AnaNetWorkHandlerQueue() {
  queue_.setMaxConcurrentOperationCount(kMaxConcurrentHandlers);
  queue_.setName("analytics.net");
}

void AnaNetWorkHandlerQueue::registHandlerClass(HandlerFactory factory, const std::string& key) {
  std::lock_guard lock(mutex_);
  registry_[key] = std::move(factory);
}

std::shared_ptr<AnaNetworkHandlerBase> AnaNetWorkHandlerQueue::addRequest(
    const std::shared_ptr<AnaRequestDataPackage>& request) {
  // The factory is copied under the lock and called after it. The lock must be gone by then,
  // because the overload called below takes the same non-recursive mutex.
  HandlerFactory factory;
  {
    std::lock_guard lock(mutex_);
    if (request && request->handlerKey) {
      if (const auto found = registry_.find(*request->handlerKey); found != registry_.end()) factory = found->second;
    }
  }
  if (!factory) {
    AnaLog::line("ERROR: error no handler found for Request with funtionName " +
                 (request ? request->handlerKey.value_or("(null)") : std::string("(null)")));
    return nullptr;
  }
  return addRequest(request, factory());
}

std::shared_ptr<AnaNetworkHandlerBase> AnaNetWorkHandlerQueue::addRequest(
    const std::shared_ptr<AnaRequestDataPackage>& request, const std::shared_ptr<AnaNetworkHandlerBase>& handler) {
  // Must come before the operation is queued, since a queue thread may start the handler at once.
  handler->setRequest(request);
  {
    std::lock_guard lock(mutex_);
    // Each add drops dead and finished entries, so the list does not grow with every request ever
    // made.
    std::erase_if(handlers_, [](const std::weak_ptr<AnaNetworkHandlerBase>& h) {
      const auto live = h.lock();
      return !live || live->isFinished();
    });
    handlers_.push_back(handler);
  }
  const int32_t priority = request ? request->priority : 1;
  // The operation holds the handler strongly while the list holds it weakly, so a caller may
  // discard the returned pointer.
  auto operation = platform::BlockOperation::create([handler](platform::Operation&) { handler->start(); });
  operation->setQueuePriority(priority == 0   ? platform::OperationPriority::Low
                              : priority == 2 ? platform::OperationPriority::High
                                              : platform::OperationPriority::Normal);
  queue_.addOperation(operation);
  return handler;
}

void AnaNetWorkHandlerQueue::cancelRequest(const std::shared_ptr<AnaNetworkHandlerBase>& handler) {
  if (handler) handler->cancel();
}

void AnaNetWorkHandlerQueue::cancelAllOperations() { queue_.cancelAllOperations(); }

void AnaNetWorkHandlerQueue::cancelRunningHandlers() {
  // Swapping the list out lets cancel() run without the mutex; handlers added meanwhile go into
  // the new, empty list.
  std::vector<std::weak_ptr<AnaNetworkHandlerBase>> handlers;
  {
    std::lock_guard lock(mutex_);
    handlers.swap(handlers_);
  }
  for (const auto& weak : handlers) {
    if (const auto handler = weak.lock()) handler->cancel();
  }
}

void AnaNetWorkHandlerQueue::waitUntilAllOperationsAreFinished() { queue_.waitUntilAllOperationsAreFinished(); }
