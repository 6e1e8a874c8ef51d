#pragma once
// The common strategy query (command 200): the request, its first run and refresh timer, the
// retry while the SDK has no strategy at all, and the reply: status, identity, the strategy
// applied (a mixed reply 305 applies each strategy it holds) and the modules re-evaluated.
//
// The shared instance registers the handler class with the request queue and owns the refresh
// timer (main thread); each query runs on a fresh handler on a request-queue thread.
#include <memory>
#include <mutex>

#include "analytics/net/ana_network_handler_base.hpp"
#include "analytics/net/ns_response_package.hpp"
#include "platform/foundation/timer.hpp"

class NSMixPackage;

class AnalyticsStrategyQueryHandler : public AnalyticsNetwokHandler {
 public:
  static constexpr const char* kHandlerKey = "AnalyticsStrategyQueryHandler";
  static constexpr int kCommand = 200;
  static constexpr double kRetrySeconds = 300;
  static constexpr double kDefaultRefreshSeconds = 21600;

  static std::shared_ptr<AnalyticsStrategyQueryHandler> sharedInstance();
  // Tests: stop the timer and forget the shared instance.
  static void resetForTesting();

  void startStrategyQuery();
  // Main thread: (re)starts the repeating refresh at the strategy's interval.
  void startRefreshStrategyTask();
  void cleanStrategyQuery();
  void failQuery();
  // The refresh timer's interval, 0 without a timer.
  double refreshIntervalForTesting();

  void failWithResponse(const platform::Error& error) override;
  void finishWithResponse(const std::shared_ptr<NSResponsePackage>& response) override;
  bool processStrategy(const std::shared_ptr<NSResponsePackage>& response);
  bool processMixStrategy(const std::shared_ptr<NSMixPackage>& package);

 private:
  std::mutex timerLock_;
  std::shared_ptr<platform::Timer> refreshTimer_;
  double refreshInterval_ = 0;
};

// The request of a strategy query: the identity model's fields, the command, no body.
std::shared_ptr<NSRequestPackage> anaStrategyQueryRequest(int command);
