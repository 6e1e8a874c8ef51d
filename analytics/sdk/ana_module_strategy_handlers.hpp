#pragma once
// The single-module strategy queries: the event strategy (command 201, reply 301) and the crash
// strategy (command 202, reply 302). The modules call startStrategyQuery from their
// queryStrategy; each query runs on a fresh handler on a request-queue thread, which hands a
// reply of its type to the processer. Nothing is retried here.
#include <memory>

#include "analytics/net/ana_network_handler_base.hpp"
#include "analytics/net/ns_response_package.hpp"

class NSMixPackage;

class AnaModuleStrategyHandler : public AnalyticsNetwokHandler {
 public:
  void failWithResponse(const platform::Error& error) override;
  void finishWithResponse(const std::shared_ptr<NSResponsePackage>& response) override;
  // Nothing answers false; a reply of this handler's type goes to its processer; any other
  // reply answers true and changes nothing.
  bool processStrategy(const std::shared_ptr<NSResponsePackage>& response);

 protected:
  AnaModuleStrategyHandler(const char* name, int replyType, int moduleKey)
      : name_(name), replyType_(replyType), moduleKey_(moduleKey) {}
  // Queues the command's request for the module's upload URL, else the common strategy's.
  void queueQuery(int command);

 private:
  const char* name_;
  int replyType_;
  int moduleKey_;
};

class AnaEventStrategyHandler : public AnaModuleStrategyHandler {
 public:
  static constexpr const char* kHandlerKey = "AnaEventStrategyHandler";
  static constexpr int kCommand = 201;
  static std::shared_ptr<AnaEventStrategyHandler> sharedInstance();
  AnaEventStrategyHandler();
  void startStrategyQuery() { queueQuery(kCommand); }
};

class AnaCrashStrategyHandler : public AnaModuleStrategyHandler {
 public:
  static constexpr const char* kHandlerKey = "AnaCrashStrategyHandler";
  static constexpr int kCommand = 202;
  static std::shared_ptr<AnaCrashStrategyHandler> sharedInstance();
  AnaCrashStrategyHandler();
  void startStrategyQuery() { queueQuery(kCommand); }
  // The crash entry (302) of a mixed body goes to the crash processer; false for an empty map.
  bool processMixStrategy(const std::shared_ptr<NSMixPackage>& package);
};
