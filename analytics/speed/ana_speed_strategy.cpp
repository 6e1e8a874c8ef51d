/*
 * Installs a received speed strategy as the current probe targets and stores it, then asks the
 * speed module to probe. The handler takes the reply of the query, while the processer receives
 * the decoded body and swaps the source held by the speed-track handler. Both are shared
 * instances, created on first use.
 */
#include "analytics/speed/ana_speed_strategy.hpp"

#include "analytics/ana_log.hpp"
#include "analytics/net/ana_net_work_handler_queue.hpp"
#include "analytics/speed/analytics_speed_module.hpp"
#include "analytics/speed/ns_speed_monitor_source.hpp"
#include "analytics/speed/speed_track_handler.hpp"
#include "analytics/strategy/ana_strategy_store.hpp"
#include "platform/foundation/never_destroyed.hpp"

std::shared_ptr<AnaSpeedStrategyProcesser> AnaSpeedStrategyProcesser::sharedInstance() {
  static platform::NeverDestroyed<std::shared_ptr<AnaSpeedStrategyProcesser>> instance(
      std::make_shared<AnaSpeedStrategyProcesser>());
  return *instance;
}

// Returns whether the source was stored, not whether it was installed: after a failed store the
// new targets are still used. A body of another type changes nothing. The lock spans reading the
// old source to installing the new one, so the next reply sees this one's id.
bool AnaSpeedStrategyProcesser::processStrategy(const std::shared_ptr<AnaLocalObjInitWithKibProtocol>& body) {
  const auto received = std::dynamic_pointer_cast<NSSpeedMonitorSource>(body);
  if (!received) return false;
  std::lock_guard lock(lock_);
  const auto handler = SpeedTrackHandler::getDefaultHandler();
  // Works on a copy, so setting the id leaves the caller's body untouched.
  auto next = std::make_shared<NSSpeedMonitorSource>(*received);
  // Taking over a positive id ties the new source to the record already held. With 7 installed,
  // the new source is persisted as 7 too.
  if (const auto current = handler->speedsource(); current && current->id() > 0) next->setId(current->id());
  platform::Error error;
  const bool stored = AnaStrategyStore::persist(*next, AnalyticsSpeedModule::storeTexts(), &error);
  if (!stored) AnaLog::line("ERROR: error when persist speed strategy " + error.description);
  handler->setSpeedsource(next);
  return stored;
}

std::shared_ptr<AnaSpeedStrategyHandler> AnaSpeedStrategyHandler::sharedInstance() {
  static platform::NeverDestroyed<std::shared_ptr<AnaSpeedStrategyHandler>> instance([] {
    // Registration sits inside the static's initializer, so it runs once, before the instance can
    // be used.
    AnaNetWorkHandlerQueue::sharedInstance().registHandlerClass<AnaSpeedStrategyHandler>(kHandlerKey);
    return std::make_shared<AnaSpeedStrategyHandler>();
  }());
  return *instance;
}

AnaSpeedStrategyHandler::AnaSpeedStrategyHandler() : AnaModuleStrategyHandler(kHandlerKey, 303, 2) {}

// The base class handles the reply first, so its work is done before a run is requested. A null
// response or a non-zero result requests none.
void AnaSpeedStrategyHandler::finishWithResponse(const std::shared_ptr<NSResponsePackage>& response) {
  AnaModuleStrategyHandler::finishWithResponse(response);
  if (response && response->result == 0) AnalyticsSpeedModule::sharedInstance()->executeFunction();
}
