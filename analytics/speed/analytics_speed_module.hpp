#pragma once
// The speed module of the SDK (key 2): while on (SDK enabled, user choice on, a module strategy
// for key 2) it takes part in the mixed upload (request type 2: IP and domain results) and in
// the mixed strategy query, installs the stored targets, and queues one probe run at a time on
// the SDK's operation queue when asked (after a mixed upload or a strategy reply). registerModule()
// plugs it into the SDK (before the app enables the SDK).
//
// Any thread: the switching, the trigger and the running flag under the module's lock.
#include <memory>

#include "analytics/sdk/analytics_module.hpp"
#include "analytics/strategy/ana_strategy_store.hpp"

class NSSpeedMonitorSource;

class AnalyticsSpeedModule : public AnalyticsModuleBase, public std::enable_shared_from_this<AnalyticsSpeedModule> {
 public:
  static std::shared_ptr<AnalyticsSpeedModule> sharedInstance();
  static void registerModule();
  // Tests: a new module (its registrations made again), as a new run of the process.
  static void resetForTesting();
  static const AnaStrategyStoreTexts& storeTexts();

  AnalyticsSpeedModule();

  bool respondsTo(AnalyticsModuleMessage message) const override;
  bool executeFunction() override;
  bool uploadModuleHistoryData() override;
  bool queryStrategy() override;
  std::vector<int> getModuleUploadPersistTypes() const override;
  std::shared_ptr<AnaNSObjTransToVsxBufferProtocol> getModuleUploadPackage(const AnalyticsPersistObjects& records) override;

  bool startSpeedTest();
  bool needStrategy() const;
  std::shared_ptr<NSSpeedMonitorSource> getCurrDBStrategy();
  bool fetchSpeedStrategyFormDB();
  bool isRunning() const;

 protected:
  void switchOn() override;
  void switchOff() override;

 private:
  bool running_ = false;
};
