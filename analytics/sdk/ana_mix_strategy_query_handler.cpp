/*
 * Fetches the strategies of several modules with one query. Modules register themselves here;
 * executeQuery looks for a combined command whose modules are all registered and puts its request
 * on the network queue. The answer comes back through finishWithResponse, which hands each part to
 * the processer for its key and then sets module 2 going. The instance and the module table are
 * shared under one mutex, which getMixQueryKey releases before the request is queued.
 */
#include "analytics/sdk/ana_mix_strategy_query_handler.hpp"

#include <vector>

#include "analytics/ana_log.hpp"
#include "analytics/net/ana_net_work_handler_queue.hpp"
#include "analytics/net/ana_wire_settings.hpp"
#include "analytics/sdk/ana_common_strategy_processer.hpp"
#include "analytics/sdk/analytics.hpp"
#include "analytics/sdk/analytics_strategy_query_handler.hpp"
#include "analytics/strategy/ana_strategy_processer.hpp"
#include "analytics/strategy/ns_mix_package.hpp"
#include "platform/foundation/never_destroyed.hpp"

namespace {

struct Shared {
  std::mutex mutex;
  std::shared_ptr<AnaMixStrategyQueryHandler> instance;
  // Weak, so registering does not keep a module alive. Lookups test only whether the key is
  // present, so an entry counts until removeModule erases it.
  std::map<int, std::weak_ptr<AnalyticsModule>> modules;
};

Shared& shared() {
  static platform::NeverDestroyed<Shared> instance;
  return *instance;
}

// The mixed queries and the modules each covers: 204 fetches the speed and event strategies.
const std::map<int, std::vector<int>>& mixQueries() {
  static const auto* table = new std::map<int, std::vector<int>>{{AnaMixStrategyQueryHandler::kMixCommand, {2, 1}}};
  return *table;
}

}  // namespace

std::shared_ptr<AnaMixStrategyQueryHandler> AnaMixStrategyQueryHandler::sharedInstance() {
  std::lock_guard lock(shared().mutex);
  if (!shared().instance) {
    shared().instance = std::make_shared<AnaMixStrategyQueryHandler>();
    // Runs once per created instance and with the mutex held. The mutex is not recursive, so the
    // registration must not call back into this class's locking methods.
    AnaNetWorkHandlerQueue::sharedInstance().registHandlerClass<AnaMixStrategyQueryHandler>(kHandlerKey);
  }
  return shared().instance;
}

void AnaMixStrategyQueryHandler::resetForTesting() {
  std::lock_guard lock(shared().mutex);
  shared().instance.reset();
  shared().modules.clear();
}

bool AnaMixStrategyQueryHandler::registModule(const std::shared_ptr<AnalyticsModule>& module) {
  if (!module) {
    AnaLog::line("ERROR: AnaMixStrategyQueryHandler registModule failed for moudle is nil");
    return false;
  }
  std::lock_guard lock(shared().mutex);
  const int key = module->moduleKey();
  // The first module under a key stays; a second one is refused, not swapped in.
  if (shared().modules.contains(key)) {
    AnaLog::line("ERROR: already registed moudle with key " + std::to_string(key));
    return false;
  }
  shared().modules[key] = module;
  return true;
}

bool AnaMixStrategyQueryHandler::removeModule(const std::shared_ptr<AnalyticsModule>& module) {
  if (!module) {
    AnaLog::line("ERROR: AnaMixStrategyQueryHandler removeModule failed for moudle is nil");
    return false;
  }
  std::lock_guard lock(shared().mutex);
  const int key = module->moduleKey();
  // Erases by key alone, whichever module object was registered under it.
  if (shared().modules.erase(key) == 0) {
    AnaLog::line("ERROR: already removed moudle with key " + std::to_string(key));
    return false;
  }
  return true;
}

int AnaMixStrategyQueryHandler::getMixQueryKey(int moduleKey) {
  std::lock_guard lock(shared().mutex);
  // A combined query needs at least two modules, so this is an early way out. The loop still
  // checks which ones they are: with 1 and 2 registered, module 1 gets the mixed command, but with
  // 1 and 3 it gets -1 because key 2 is missing.
  if (shared().modules.size() < 2) return -1;
  for (const auto& [command, keys] : mixQueries()) {
    bool covers = false, allRegistered = true;
    for (int key : keys) {
      covers = covers || key == moduleKey;
      allRegistered = allRegistered && shared().modules.contains(key);
    }
    if (covers && allRegistered) return command;
  }
  return -1;
}

bool AnaMixStrategyQueryHandler::executeQuery(int moduleKey) {
  const int command = getMixQueryKey(moduleKey);
  // No combined query for this module is not an error: nothing is queued and the result is still
  // true.
  if (command == -1) return true;
  // The mixed uploader's URL: the one the strategy names for it, else the common strategy's URL,
  // else the default. A module strategy without an upload URL names an empty one, which is no URL.
  std::optional<std::string> url = AnaCommonStrategyProcesser::mixUploadUrl();
  if (!url || url->empty()) {
    const auto sdk = Analytics::getDefualtAnalytics();
    const auto strategy = sdk->localStrategy();
    url = strategy && strategy->url && !strategy->url->empty() ? *strategy->url : analyticsUploadURL();
  }
  // The key is the one this class was registered under with the queue, which ties the answer to
  // this handler.
  auto item = std::make_shared<AnaRequestDataPackage>(anaStrategyQueryRequest(command), 2, kHandlerKey, url);
  item->needRetry = true;
  AnaNetWorkHandlerQueue::sharedInstance().addRequest(item);
  return true;
}

void AnaMixStrategyQueryHandler::failWithResponse(const platform::Error& error) {
  AnaLog::line(error.description.empty() ? std::string("ERROR: AnaMixStrategyQueryHandler failed with unkown eror")
                                         : "ERROR: AnaMixStrategyQueryHandler failed with eror " + error.description);
}

void AnaMixStrategyQueryHandler::finishWithResponse(const std::shared_ptr<NSResponsePackage>& response) {
  if (!response) {
    AnaLog::line("ERROR: AnaMixStrategyQueryHandler failed with nil rsponse");
    return;
  }
  // A nonzero result stops here, before any strategy is applied and before module 2 is run.
  if (response->result != 0) {
    AnaLog::line("ERROR: AnaMixStrategyQueryHandler failed with  error result code " +
                 std::string(1, static_cast<char>(response->result)) + " ");
    return;
  }
  // Comes before the loop so that module 2 runs after the new strategies were handed out. The
  // return value is not used: module 2 is run even if the reply held no mixed package.
  processStrategy(response);
  for (const auto& module : Analytics::getDefualtAnalytics()->anaModules()) {
    if (module->moduleKey() == 2 && module->respondsTo(AnalyticsModuleMessage::ExecuteFunction)) module->executeFunction();
  }
}

bool AnaMixStrategyQueryHandler::processStrategy(const std::shared_ptr<NSResponsePackage>& response) {
  if (!response) return false;
  // The query goes out as 204 and its reply carries 304. Another command, or a body of another
  // type, counts as nothing to do and gives true.
  if (response->cmd != 304) return true;
  const auto mix = std::dynamic_pointer_cast<NSMixPackage>(response->sBuffer);
  if (!mix) return true;
  return processMixStrategy(mix);
}

bool AnaMixStrategyQueryHandler::processMixStrategy(const std::shared_ptr<NSMixPackage>& package) {
  if (!package || package->mixMap.empty()) return false;
  for (const auto& [key, element] : package->mixMap) {
    // Only these two parts are applied; a package with keys 300, 301 and 303 has its 300 skipped
    // without a log line.
    if (key != 301 && key != 303) continue;
    const auto processer = AnaStrategyProcessFactory::sharedInstance().getProcesserForKey(key);
    if (!processer) {
      AnaLog::line("ERROR: AnaMixStrategyQueryHandler error got strategyProcesser");
      // One missing processer does not keep the other part from being applied. What a processer
      // returns is not looked at either, so true means only that the package was not empty.
      continue;
    }
    processer->processStrategy(element.reply);
  }
  return true;
}
