/*
 * Switches a module on or off from the SDK's state, the user choice and the common strategy, and
 * hands out one cached module per key. Changing the user choice or the strategy switches nothing
 * by itself; checkAndEnable has to be called afterwards.
 */
#include "analytics/sdk/analytics_module.hpp"

#include <map>

#include "analytics/sdk/analytics.hpp"
#include "platform/foundation/never_destroyed.hpp"

bool AnalyticsModuleBase::isEnabled() const {
  std::lock_guard lock(moduleLock_);
  return enabled_;
}

// A subclass that handles further messages must extend this list, or senders that ask first will
// skip it.
bool AnalyticsModuleBase::respondsTo(AnalyticsModuleMessage message) const {
  switch (message) {
    case AnalyticsModuleMessage::CheckAndEnable:
    case AnalyticsModuleMessage::UserEnabled:
    case AnalyticsModuleMessage::SetUserEnabled:
    case AnalyticsModuleMessage::SetUploadUrl:
    case AnalyticsModuleMessage::UploadUrl:
      return true;
    default:
      return false;
  }
}

bool AnalyticsModuleBase::checkAndEnable() {
  std::lock_guard lock(moduleLock_);
  const auto sdk = Analytics::getDefualtAnalytics();
  const auto strategy = sdk->localStrategy();
  const bool shouldRun = sdk->analyticsEnabled() && userEnabled_ && strategy && strategy->isModuleEnabled(key_);
  if (shouldRun == enabled_) return false;
  // Set before the hooks run, so a hook that calls isEnabled sees the new state; the recursive
  // lock allows that call.
  enabled_ = shouldRun;
  if (shouldRun) {
    switchOn();
  } else {
    switchOff();
  }
  return true;
}

bool AnalyticsModuleBase::userEnabled() const {
  std::lock_guard lock(moduleLock_);
  return userEnabled_;
}

void AnalyticsModuleBase::setUserEnabled(bool enabled) {
  std::lock_guard lock(moduleLock_);
  userEnabled_ = enabled;
}

void AnalyticsModuleBase::setUploadUrl(std::optional<std::string> url) {
  std::lock_guard lock(moduleLock_);
  uploadUrl_ = std::move(url);
}

std::optional<std::string> AnalyticsModuleBase::uploadUrl() const {
  std::lock_guard lock(moduleLock_);
  return uploadUrl_;
}

// With a strategy of its own held, needDetail and enforceQuery must both be set; without one, an
// entry for the key is enough.
bool AnalyticsModuleBase::needStrategy(bool holdsStrategy) const {
  const auto strategy = Analytics::getDefualtAnalytics()->localStrategy();
  const auto mine = strategy ? strategy->getStrategyForKey(key_) : std::nullopt;
  if (!mine) return false;
  if (!holdsStrategy) return true;
  return mine->needDetail && strategy->enforceQuery;
}

namespace {

struct Registry {
  std::mutex mutex;
  std::map<int, AnalyticsModuleRegistry::Maker> makers;
  std::map<int, std::shared_ptr<AnalyticsModule>> modules;
};

Registry& registry() {
  static platform::NeverDestroyed<Registry> instance;
  return *instance;
}

}  // namespace

// Dropping the cached module makes the next lookup use the new maker; modules already handed out
// live on with their holders.
void AnalyticsModuleRegistry::registModule(int key, Maker maker) {
  std::lock_guard lock(registry().mutex);
  registry().makers[key] = std::move(maker);
  registry().modules.erase(key);
}

std::shared_ptr<AnalyticsModule> AnalyticsModuleRegistry::moduleForKey(int key) {
  std::lock_guard lock(registry().mutex);
  auto& module = registry().modules[key];
  // The maker runs under the registry's non-recursive mutex, so it must not call the registry.
  if (!module) {
    const auto maker = registry().makers.find(key);
    module = maker != registry().makers.end() && maker->second ? maker->second()
                                                                : std::make_shared<AnalyticsModuleBase>(key);
  }
  return module;
}

void AnalyticsModuleRegistry::resetForTesting() {
  std::lock_guard lock(registry().mutex);
  registry().makers.clear();
  registry().modules.clear();
}
