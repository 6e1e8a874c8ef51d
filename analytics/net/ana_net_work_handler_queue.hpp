#pragma once
// The one request queue: makes a handler of the class registered under a request's handler key
// and runs at most three at a time, higher priority first. Any thread.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "analytics/net/ana_network_handler_base.hpp"
#include "platform/foundation/operation_queue.hpp"

class AnaNetWorkHandlerQueue {
 public:
  using HandlerFactory = std::function<std::shared_ptr<AnaNetworkHandlerBase>()>;
  static constexpr int kMaxConcurrentHandlers = 3;

  static AnaNetWorkHandlerQueue& sharedInstance();
  AnaNetWorkHandlerQueue();

  // A later registration replaces an earlier one.
  void registHandlerClass(HandlerFactory factory, const std::string& key);
  template <class Handler>
  void registHandlerClass(const std::string& key) {
    registHandlerClass([] { return std::make_shared<Handler>(); }, key);
  }
  // The handler made for the request, or nothing (logged) when its key has no class.
  std::shared_ptr<AnaNetworkHandlerBase> addRequest(const std::shared_ptr<AnaRequestDataPackage>& request);
  std::shared_ptr<AnaNetworkHandlerBase> addRequest(const std::shared_ptr<AnaRequestDataPackage>& request,
                                                    const std::shared_ptr<AnaNetworkHandlerBase>& handler);
  void cancelRequest(const std::shared_ptr<AnaNetworkHandlerBase>& handler);
  void cancelAllOperations();
  // Cancels every handler added that has not finished yet, running ones included (they end their
  // exchange at once).
  void cancelRunningHandlers();
  // Tests and shutdown: waits until every handler added has finished.
  void waitUntilAllOperationsAreFinished();
  platform::OperationQueue& operations() { return queue_; }

 private:
  std::mutex mutex_;
  std::map<std::string, HandlerFactory> registry_;
  std::vector<std::weak_ptr<AnaNetworkHandlerBase>> handlers_;  // added, not known to be finished
  platform::OperationQueue queue_;
};
