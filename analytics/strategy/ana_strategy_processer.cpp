/*
 * Keeps the process-wide table from reply type to processer, with the mutex held around each
 * lookup and change.
 */
#include "analytics/strategy/ana_strategy_processer.hpp"

#include "platform/foundation/never_destroyed.hpp"

AnaStrategyProcessFactory& AnaStrategyProcessFactory::sharedInstance() {
  static platform::NeverDestroyed<AnaStrategyProcessFactory> instance;
  return *instance;
}

bool AnaStrategyProcessFactory::registProcesser(std::shared_ptr<AnaStrategyProcesser> processer) {
  // Checked before the key is asked of the pointer below.
  if (!processer) return false;
  std::lock_guard lock(mutex_);
  // std::move is only a cast here; the key is read before the assignment empties the pointer.
  processers_[processer->getProcesserKey()] = std::move(processer);
  return true;
}

std::shared_ptr<AnaStrategyProcesser> AnaStrategyProcessFactory::getProcesserForKey(int key) const {
  std::lock_guard lock(mutex_);
  const auto found = processers_.find(key);
  return found == processers_.end() ? nullptr : found->second;
}

void AnaStrategyProcessFactory::resetForTesting() {
  std::lock_guard lock(mutex_);
  processers_.clear();
}
