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
  handler->setRequest(request);
  const int32_t priority = request ? request->priority : 1;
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

void AnaNetWorkHandlerQueue::waitUntilAllOperationsAreFinished() { queue_.waitUntilAllOperationsAreFinished(); }
