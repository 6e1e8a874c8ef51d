#pragma once
// Applies a common strategy (reply type 300): it becomes the SDK's strategy in force, its module
// upload URLs go to the modules, and, when it switches any module on, it is stored as the one
// common strategy of the record store. One strategy is applied at a time.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "analytics/strategy/ana_strategy_processer.hpp"

class AnaCommonStrategyProcesser : public AnaStrategyProcesser {
 public:
  static constexpr int kProcesserKey = 300;
  static std::shared_ptr<AnaCommonStrategyProcesser> sharedInstance();

  int getProcesserKey() const override { return kProcesserKey; }
  bool processStrategy(const std::shared_ptr<AnaLocalObjInitWithKibProtocol>& body) override;

  // Where the mixed uploader posts (module 1's URL, else module 2's), until that uploader
  // takes it over: the last one a common strategy named.
  static std::optional<std::string> mixUploadUrl();
  static void resetForTesting();

 private:
  std::mutex applyLock_;
};
