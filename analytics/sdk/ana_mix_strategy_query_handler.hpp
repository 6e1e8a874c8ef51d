#pragma once
// The mixed module-strategy query (command 204): one request that fetches the event and speed
// strategies together while both modules are on. The modules register when they switch on and
// leave when they switch off. Any thread (the register under the handler's lock); replies on a
// request-queue thread.
#include <map>
#include <memory>
#include <mutex>

#include "analytics/net/ana_network_handler_base.hpp"
#include "analytics/net/ns_response_package.hpp"
#include "analytics/sdk/analytics_module.hpp"

class NSMixPackage;

class AnaMixStrategyQueryHandler : public AnalyticsNetwokHandler {
 public:
  static constexpr const char* kHandlerKey = "AnaMixStrategyQueryHandler";
  static constexpr int kMixCommand = 204;

  static std::shared_ptr<AnaMixStrategyQueryHandler> sharedInstance();
  static void resetForTesting();

  bool registModule(const std::shared_ptr<AnalyticsModule>& module);
  bool removeModule(const std::shared_ptr<AnalyticsModule>& module);
  int getMixQueryKey(int moduleKey);
  bool supportMixStrategyQuery(int moduleKey) { return getMixQueryKey(moduleKey) != -1; }
  bool executeQuery(int moduleKey);

  void failWithResponse(const platform::Error& error) override;
  void finishWithResponse(const std::shared_ptr<NSResponsePackage>& response) override;
  bool processStrategy(const std::shared_ptr<NSResponsePackage>& response);
  bool processMixStrategy(const std::shared_ptr<NSMixPackage>& package);
};
