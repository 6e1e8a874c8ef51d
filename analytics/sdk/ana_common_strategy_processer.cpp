#include "analytics/sdk/ana_common_strategy_processer.hpp"

#include "analytics/ana_log.hpp"
#include "analytics/sdk/analytics.hpp"
#include "analytics/strategy/ana_local_strategy.hpp"
#include "analytics/strategy/ana_strategy_store.hpp"
#include "platform/foundation/never_destroyed.hpp"

namespace {

struct MixUrl {
  std::mutex mutex;
  std::optional<std::string> url;
};

MixUrl& mixUrl() {
  static platform::NeverDestroyed<MixUrl> instance;
  return *instance;
}

}  // namespace

std::shared_ptr<AnaCommonStrategyProcesser> AnaCommonStrategyProcesser::sharedInstance() {
  static platform::NeverDestroyed<std::shared_ptr<AnaCommonStrategyProcesser>> instance(
      std::make_shared<AnaCommonStrategyProcesser>());
  return *instance;
}

std::optional<std::string> AnaCommonStrategyProcesser::mixUploadUrl() {
  std::lock_guard lock(mixUrl().mutex);
  return mixUrl().url;
}

void AnaCommonStrategyProcesser::resetForTesting() {
  std::lock_guard lock(mixUrl().mutex);
  mixUrl().url.reset();
}

bool AnaCommonStrategyProcesser::processStrategy(const std::shared_ptr<AnaLocalObjInitWithKibProtocol>& body) {
  const auto received = std::dynamic_pointer_cast<AnaLocalStrategy>(body);
  if (!received) return false;
  // Two strategies that arrive together (the common query and a mixed reply) are applied one
  // after the other; the one applied last is in force.
  std::lock_guard apply(applyLock_);
  const auto sdk = Analytics::getDefualtAnalytics();
  // The reply object is the query's own; what is installed is a copy nobody else changes.
  auto strategy = std::make_shared<AnaLocalStrategy>(*received);
  if (const auto current = sdk->localStrategy(); current && current->id() > 0) strategy->setId(current->id());
  sdk->setLocalStrategy(strategy);
  if (!strategy->hasModuleStrategies()) return true;

  std::optional<std::string> uploadUrl;
  for (int key : {2, 1}) {
    if (const auto module = strategy->getStrategyForKey(key); module && module->uploadUrl) uploadUrl = module->uploadUrl;
  }
  if (uploadUrl) {
    std::lock_guard lock(mixUrl().mutex);
    mixUrl().url = uploadUrl;
  }
  for (const auto& [key, module] : *strategy->moduleStrategys) {
    if (!module.uploadUrl) continue;
    const auto target = sdk->getModuleByKey(key);
    if (target && target->respondsTo(AnalyticsModuleMessage::SetUploadUrl)) target->setUploadUrl(module.uploadUrl);
  }

  // The copy that is stored gets the id; the installed one then takes it too, by a new copy.
  auto stored = std::make_shared<AnaLocalStrategy>(*strategy);
  platform::Error error;
  const bool ok = AnaStrategyStore::persist(
      *stored,
      {"WARN: got 0 LocalStrategy record", "ERROR: got more than one CommonStrategy record, now clean all",
       "ERROR: delete CommonStrategy failed"},
      &error);
  if (!ok) {
    AnaLog::line("ERROR: error when persist common strategy " + error.description);
    return false;
  }
  if (stored->id() != strategy->id()) sdk->setLocalStrategy(stored);
  return true;
}
