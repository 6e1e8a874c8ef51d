/*
 * Maps persist type numbers to factories that create empty records, with one mutex guarding every
 * access to the map.
 */
#include "analytics/analytics_persist_object.hpp"

#include "platform/foundation/never_destroyed.hpp"

AnalyticsPersistObjectRegister& AnalyticsPersistObjectRegister::sharedInstance() {
  static platform::NeverDestroyed<AnalyticsPersistObjectRegister> instance;
  return *instance;
}

void AnalyticsPersistObjectRegister::registPersisteObjectType(Factory factory, int key) {
  std::lock_guard lock(mutex_);
  // emplace leaves an existing entry alone, where an assignment would replace it.
  types_.emplace(key, std::move(factory));
}

AnalyticsPersistObjectRegister::Factory AnalyticsPersistObjectRegister::getPersistObjectType(int key) const {
  std::lock_guard lock(mutex_);
  const auto found = types_.find(key);
  // Returns a copy, so the caller runs the factory after the lock is released.
  return found == types_.end() ? Factory() : found->second;
}

std::vector<int> AnalyticsPersistObjectRegister::getRegistedTypes() const {
  std::lock_guard lock(mutex_);
  std::vector<int> keys;
  // The map is sorted, so types registered as 30, 2 come back as 2, 30.
  for (const auto& [key, factory] : types_) keys.push_back(key);
  return keys;
}

void AnalyticsPersistObjectRegister::resetForTesting() {
  std::lock_guard lock(mutex_);
  types_.clear();
}
