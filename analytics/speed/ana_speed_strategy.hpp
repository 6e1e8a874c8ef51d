#pragma once
// The speed strategy: its query (command 203, reply 303) and the processer that installs the
// targets of a reply (also of the mixed reply's 303 entry) at the speed-track handler and stores
// them as the one record of persist type 201. After each reply with result 0 the speed module is
// asked to run its probes.
//
// Any thread: the query runs on a request-queue thread; the processer installs one source at a
// time under its lock.
#include <memory>
#include <mutex>

#include "analytics/sdk/ana_module_strategy_handlers.hpp"
#include "analytics/strategy/ana_strategy_processer.hpp"

class NSSpeedMonitorSource;

class AnaSpeedStrategyProcesser : public AnaStrategyProcesser {
 public:
  static constexpr int kProcesserKey = 303;
  static std::shared_ptr<AnaSpeedStrategyProcesser> sharedInstance();

  int getProcesserKey() const override { return kProcesserKey; }
  bool processStrategy(const std::shared_ptr<AnaLocalObjInitWithKibProtocol>& body) override;

 private:
  std::mutex lock_;
};

class AnaSpeedStrategyHandler : public AnaModuleStrategyHandler {
 public:
  static constexpr const char* kHandlerKey = "AnaSpeedStrategyHandler";
  static constexpr int kCommand = 203;
  static std::shared_ptr<AnaSpeedStrategyHandler> sharedInstance();
  AnaSpeedStrategyHandler();
  void startStrategyQuery() { queueQuery(kCommand); }
  void finishWithResponse(const std::shared_ptr<NSResponsePackage>& response) override;
};
