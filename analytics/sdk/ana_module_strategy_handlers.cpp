/*
 * Queues the request for one module's strategy and hands the answer to the processer registered
 * for its reply type. The request carries the handler's name, and sharedInstance registers the
 * class under that same key. finishWithResponse drops missing and failed replies and passes the
 * rest to processStrategy, which finds the processer through the shared factory. The two handler
 * classes add little beyond their key, reply type and module key.
 */
#include "analytics/sdk/ana_module_strategy_handlers.hpp"

#include "analytics/ana_log.hpp"
#include "analytics/net/ana_net_work_handler_queue.hpp"
#include "analytics/net/ana_wire_settings.hpp"
#include "analytics/sdk/ana_module_strategy_processers.hpp"
#include "analytics/sdk/analytics.hpp"
#include "analytics/sdk/analytics_strategy_query_handler.hpp"
#include "analytics/strategy/ns_mix_package.hpp"
#include "platform/foundation/never_destroyed.hpp"

void AnaModuleStrategyHandler::queueQuery(int command) {
  const auto sdk = Analytics::getDefualtAnalytics();
  std::optional<std::string> url;
  if (const auto module = sdk->getModuleByKey(moduleKey_);
      module && module->respondsTo(AnalyticsModuleMessage::UploadUrl)) {
    url = module->uploadUrl();
  }
  // An empty string counts as no URL at both steps. A module that answers "" falls through to the
  // common strategy's URL, and an empty one there falls through to analyticsUploadURL().
  if (!url || url->empty()) {
    const auto strategy = sdk->localStrategy();
    url = strategy && strategy->url && !strategy->url->empty() ? *strategy->url : analyticsUploadURL();
  }
  auto item = std::make_shared<AnaRequestDataPackage>(anaStrategyQueryRequest(command), 2, std::string(name_), url);
  item->needRetry = true;
  AnaNetWorkHandlerQueue::sharedInstance().addRequest(item);
}

void AnaModuleStrategyHandler::failWithResponse(const platform::Error& error) {
  const std::string name(name_);
  AnaLog::line(error.description.empty() ? "ERROR: " + name + " failed with unkown eror"
                                         : "ERROR: " + name + " failed with eror " + error.description);
}

void AnaModuleStrategyHandler::finishWithResponse(const std::shared_ptr<NSResponsePackage>& response) {
  const std::string name(name_);
  if (!response) {
    AnaLog::line("ERROR: " + name + " failed with nil rsponse");
    return;
  }
  if (response->result != 0) {
    AnaLog::line("ERROR: " + name + " failed with  error result code " +
                 std::string(1, static_cast<char>(response->result)) + " ");
    return;
  }
  processStrategy(response);
}

bool AnaModuleStrategyHandler::processStrategy(const std::shared_ptr<NSResponsePackage>& response) {
  if (!response) return false;
  if (response->cmd != replyType_ || !response->sBuffer) return true;
  const auto processer = AnaStrategyProcessFactory::sharedInstance().getProcesserForKey(replyType_);
  // A reply type without a processer also answers true, so true alone does not prove that a
  // strategy was applied.
  if (!processer) return true;
  return processer->processStrategy(response->sBuffer);
}

std::shared_ptr<AnaEventStrategyHandler> AnaEventStrategyHandler::sharedInstance() {
  static platform::NeverDestroyed<std::shared_ptr<AnaEventStrategyHandler>> instance([] {
    // Runs inside the static's initialiser, so the class is registered once and before any caller
    // holds the instance.
    AnaNetWorkHandlerQueue::sharedInstance().registHandlerClass<AnaEventStrategyHandler>(kHandlerKey);
    return std::make_shared<AnaEventStrategyHandler>();
  }());
  return *instance;
}

AnaEventStrategyHandler::AnaEventStrategyHandler() : AnaModuleStrategyHandler(kHandlerKey, 301, 1) {}

std::shared_ptr<AnaCrashStrategyHandler> AnaCrashStrategyHandler::sharedInstance() {
  static platform::NeverDestroyed<std::shared_ptr<AnaCrashStrategyHandler>> instance([] {
    AnaNetWorkHandlerQueue::sharedInstance().registHandlerClass<AnaCrashStrategyHandler>(kHandlerKey);
    return std::make_shared<AnaCrashStrategyHandler>();
  }());
  return *instance;
}

AnaCrashStrategyHandler::AnaCrashStrategyHandler() : AnaModuleStrategyHandler(kHandlerKey, 302, 3) {}

bool AnaCrashStrategyHandler::processMixStrategy(const std::shared_ptr<NSMixPackage>& package) {
  if (!package || package->mixMap.empty()) return false;
  const auto found = package->mixMap.find(302);
  // The cast covers a null entry as well as one of another type. Either is skipped, and the answer
  // is still true because the map was not empty.
  if (found != package->mixMap.end() && std::dynamic_pointer_cast<AnaCrashStrategy>(found->second.reply)) {
    AnaCrashStrategyProcesser::sharedInstance()->processStrategy(found->second.reply);
  }
  return true;
}
