/*
 * Asks the server for the common strategy and applies the reply. A query goes out through the
 * network queue under this handler's key, and the outcome comes back as finishWithResponse or
 * failWithResponse. Success updates the SDK's status and flags, processes the strategy and then
 * lets the modules react; failure may schedule a retry on the main run loop. A repeating timer
 * sends further queries, independently of those retries.
 */
#include "analytics/sdk/analytics_strategy_query_handler.hpp"

#include <cmath>

#include "analytics/ana_log.hpp"
#include "analytics/ana_model.hpp"
#include "analytics/net/ana_net_work_handler_queue.hpp"
#include "analytics/net/ana_wire_settings.hpp"
#include "analytics/sdk/analytics.hpp"
#include "analytics/strategy/ana_local_strategy.hpp"
#include "analytics/strategy/ana_strategy_processer.hpp"
#include "analytics/strategy/ns_mix_package.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/run_loop.hpp"

namespace {

struct StrategyShared {
  std::mutex mutex;
  std::shared_ptr<AnalyticsStrategyQueryHandler> instance;
};

// The address of this object also identifies the delayed retries on the main run loop, which is
// how resetForTesting can cancel them.
StrategyShared& strategyShared() {
  static platform::NeverDestroyed<StrategyShared> instance;
  return *instance;
}

// The code becomes one raw character, not a decimal number: 65 is logged as "A".
std::string resultCodeText(int8_t result) { return std::string(1, static_cast<char>(result)); }

}  // namespace

std::shared_ptr<NSRequestPackage> anaStrategyQueryRequest(int command) {
  // One snapshot serves the whole request, so its fields are not read from the model at different
  // moments.
  const AnaModelFields model = AnaModel::getDefualtAnaModel()->snapshot();
  auto request = NSRequestPackage::initWithData(model.appId, model.appVersion, model.sdkId, model.sdkVersion, command,
                                                nullptr);
  // Empty or zero model values are not copied, which leaves what initWithData put in the request.
  if (!model.hardwareOs.empty()) request->hardwareOs = model.hardwareOs;
  if (!model.vop.empty()) request->vop = model.vop;
  if (model.appVerbuild) request->appVerBuild = model.appVerbuild;
  return request;
}

std::shared_ptr<AnalyticsStrategyQueryHandler> AnalyticsStrategyQueryHandler::sharedInstance() {
  std::lock_guard lock(strategyShared().mutex);
  if (!strategyShared().instance) {
    strategyShared().instance = std::make_shared<AnalyticsStrategyQueryHandler>();
    // Registered together with the first instance, so the queue knows the handler key before
    // startStrategyQuery can be called on the shared handler.
    AnaNetWorkHandlerQueue::sharedInstance().registHandlerClass<AnalyticsStrategyQueryHandler>(kHandlerKey);
  }
  return strategyShared().instance;
}

void AnalyticsStrategyQueryHandler::resetForTesting() {
  std::shared_ptr<AnalyticsStrategyQueryHandler> old;
  {
    std::lock_guard lock(strategyShared().mutex);
    // Moved out under the lock and cleaned after it, so the timer lock is not taken while the
    // instance mutex is held.
    old = std::move(strategyShared().instance);
  }
  if (old) old->cleanStrategyQuery();
  platform::RunLoop::main().cancelPerforms(&strategyShared());
}

void AnalyticsStrategyQueryHandler::startStrategyQuery() {
  const auto sdk = Analytics::getDefualtAnalytics();
  // A test URL that is set wins, even an empty one. Next comes a non-empty URL from the strategy
  // in force, and last the default upload URL.
  std::optional<std::string> url = sdk->testServerUrl();
  if (!url) {
    const auto strategy = sdk->localStrategy();
    url = strategy && strategy->url && !strategy->url->empty() ? *strategy->url : analyticsUploadURL();
  }
  auto item = std::make_shared<AnaRequestDataPackage>(anaStrategyQueryRequest(kCommand), 2, kHandlerKey, url);
  item->needRetry = true;
  AnaNetWorkHandlerQueue::sharedInstance().addRequest(item);
}

void AnalyticsStrategyQueryHandler::startRefreshStrategyTask() {
  const auto strategy = Analytics::getDefualtAnalytics()->localStrategy();
  // The interval is given in hours: 2 becomes 7200 seconds. A missing strategy, zero or a negative
  // value ends up below 3600 and takes the default.
  double interval = strategy ? static_cast<double>(strategy->queryInterval) * 3600.0 : 0;
  if (interval < 3600) interval = kDefaultRefreshSeconds;
  std::lock_guard lock(timerLock_);
  // The old timer is stopped before the new one is made; otherwise each call would add another
  // series of queries.
  if (refreshTimer_) refreshTimer_->invalidate();
  refreshTimer_.reset();
  // The timer holds only a weak reference, so it does not keep the handler alive. shared_from_this
  // needs a handler owned by a shared_ptr, as sharedInstance makes it.
  std::weak_ptr<AnalyticsStrategyQueryHandler> weak =
      std::static_pointer_cast<AnalyticsStrategyQueryHandler>(shared_from_this());
  refreshTimer_ = platform::Timer::scheduledTimer(interval, true, [weak](platform::Timer&) {
    if (const auto self = weak.lock()) self->startStrategyQuery();
  });
  refreshInterval_ = interval;
}

void AnalyticsStrategyQueryHandler::cleanStrategyQuery() {
  std::lock_guard lock(timerLock_);
  if (refreshTimer_) refreshTimer_->invalidate();
  refreshTimer_.reset();
  refreshInterval_ = 0;
}

double AnalyticsStrategyQueryHandler::refreshIntervalForTesting() {
  std::lock_guard lock(timerLock_);
  return refreshTimer_ && refreshTimer_->isValid() ? refreshInterval_ : 0;
}

// Retries only while there is neither a local nor a server strategy to work with. Once either flag
// is set, a failed query schedules nothing here.
void AnalyticsStrategyQueryHandler::failQuery() {
  const auto sdk = Analytics::getDefualtAnalytics();
  if (sdk->hasLocalDB() || sdk->hasSyncServer()) return;
  platform::RunLoop::main().performAfterDelay(&strategyShared(), kRetrySeconds, [] {
    AnalyticsStrategyQueryHandler::sharedInstance()->startStrategyQuery();
  });
}

void AnalyticsStrategyQueryHandler::failWithResponse(const platform::Error& error) {
  AnaLog::line(error.description.empty() ? std::string("ERROR: AnalyticsStrategyQueryHandler failed with unkown eror")
                                         : "ERROR: AnalyticsStrategyQueryHandler failed with eror " + error.description);
  Analytics::getDefualtAnalytics()->setStatus(AnaStatusStrategyFailed);
  failQuery();
}

void AnalyticsStrategyQueryHandler::finishWithResponse(const std::shared_ptr<NSResponsePackage>& response) {
  const auto sdk = Analytics::getDefualtAnalytics();
  if (!response) {
    AnaLog::line("ERROR: AnalyticsStrategyQueryHandler failed with nil rsponse");
    sdk->setStatus(AnaStatusStrategyFailed);
    failQuery();
    return;
  }
  if (response->result != 0) {
    AnaLog::line("ERROR: AnalyticsStrategyQueryHandler failed with  error result code " +
                 resultCodeText(response->result) + " ");
    failQuery();
    return;
  }
  // A strategy reply whose body did not read is no answer: the strategy in force stays, and
  // the query counts as failed.
  if ((response->cmd == 300 || response->cmd == 305) && !response->sBuffer) {
    AnaLog::line("ERROR: AnalyticsStrategyQueryHandler failed with malformed strategy");
    sdk->setStatus(AnaStatusStrategyFailed);
    failQuery();
    return;
  }
  AnaLog::line("INFO: Hmw StrategyQueryHandler success");
  // The status and the sync flag are set before the strategy is processed, so code run by the
  // processing already sees them.
  sdk->setStatus(AnaStatusServerStrategy);
  sdk->setHasSyncServer(true);
  processStrategy(response);
  sdk->setHasLocalDB(true);
  if (!response->gateWayIp.empty()) {
    AnaModel::getDefualtAnaModel()->update([&](AnaModelFields& f) { f.gatewayIP = response->gateWayIp; });
  }
  if (response->serverTime != 0) {
    // The server time is in milliseconds and both sides are cut to whole seconds. A reply of
    // 1700000005900 against a device clock of 1700000000.7 gives 1700000005 - 1700000000 = 5,
    // positive when the server is ahead.
    const int64_t deviceSeconds = static_cast<int64_t>(std::trunc(platform::Clock::current()->wallTime()));
    const int64_t delta = response->serverTime / 1000 - deviceSeconds;
    AnaModel::getDefualtAnaModel()->update([&](AnaModelFields& f) {
      f.serverTimeDelta = delta;
      f.gotServerTime = true;
    });
  }
  // The passes work on one copy of the module list and stay separate: every module is first
  // switched by the new strategy, then history uploads are requested, and cleaning comes last,
  // after those requests.
  const auto modules = sdk->anaModules();
  for (const auto& m : modules) {
    if (m->respondsTo(AnalyticsModuleMessage::CheckAndEnable)) m->checkAndEnable();
  }
  for (const auto& m : modules) {
    if (m->respondsTo(AnalyticsModuleMessage::UploadModuleHistoryData)) m->uploadModuleHistoryData();
  }
  for (const auto& m : modules) {
    if (m->respondsTo(AnalyticsModuleMessage::CleanInvalidData)) m->cleanInvalidData();
  }
}

// Command 305 carries a mixed package and 300 a single common strategy. False comes from a null
// response or from the processer of 300; a body of another type, or a 300 without a processer,
// still gives true.
bool AnalyticsStrategyQueryHandler::processStrategy(const std::shared_ptr<NSResponsePackage>& response) {
  if (!response) return false;
  if (response->cmd == 305) {
    if (const auto mix = std::dynamic_pointer_cast<NSMixPackage>(response->sBuffer)) {
      processMixStrategy(mix);
      return true;
    }
  }
  if (response->cmd == 300 && std::dynamic_pointer_cast<AnaLocalStrategy>(response->sBuffer)) {
    if (const auto processer = AnaStrategyProcessFactory::sharedInstance().getProcesserForKey(300)) {
      return processer->processStrategy(response->sBuffer);
    }
  }
  return true;
}

// An element whose key has no processer is logged and skipped, so the rest are still applied. The
// result says only that the package had elements, not that they were accepted.
bool AnalyticsStrategyQueryHandler::processMixStrategy(const std::shared_ptr<NSMixPackage>& package) {
  if (!package || package->mixMap.empty()) return false;
  for (const auto& [key, element] : package->mixMap) {
    const auto processer = AnaStrategyProcessFactory::sharedInstance().getProcesserForKey(key);
    if (!processer) {
      AnaLog::line("ERROR: error got strategyProcesser");
      continue;
    }
    processer->processStrategy(element.reply);
  }
  return true;
}
