/*
 * Keeps two separate maps from command number to factory, one for replies and one for requests,
 * under one mutex. Lookups return a copy of the factory, so callers run it after the lock is
 * released.
 */
#include "analytics/net/ana_protocol_data_register.hpp"

#include "platform/foundation/never_destroyed.hpp"

AnaProtocolDataRegister& AnaProtocolDataRegister::sharedInstance() {
  static platform::NeverDestroyed<AnaProtocolDataRegister> instance;
  return *instance;
}

void AnaProtocolDataRegister::registResponseObjectType(ResponseFactory factory, int32_t key) {
  std::lock_guard lock(mutex_);
  // emplace leaves an existing entry alone: a second factory for key 7 is silently ignored.
  responses_.emplace(key, std::move(factory));
}

void AnaProtocolDataRegister::registRequestObjectType(RequestFactory factory, int32_t key) {
  std::lock_guard lock(mutex_);
  requests_.emplace(key, std::move(factory));
}

AnaProtocolDataRegister::ResponseFactory AnaProtocolDataRegister::getResponseObjectType(int32_t key) const {
  std::lock_guard lock(mutex_);
  const auto found = responses_.find(key);
  // An unknown key gives an empty function; test it before calling, since calling an empty one
  // throws.
  return found == responses_.end() ? ResponseFactory() : found->second;
}

AnaProtocolDataRegister::RequestFactory AnaProtocolDataRegister::getRequestObjectType(int32_t key) const {
  std::lock_guard lock(mutex_);
  const auto found = requests_.find(key);
  return found == requests_.end() ? RequestFactory() : found->second;
}

std::vector<int32_t> AnaProtocolDataRegister::getRequestObjectTypeKeys() const {
  std::lock_guard lock(mutex_);
  // A snapshot in ascending order, as the map is sorted by key.
  std::vector<int32_t> keys;
  for (const auto& [key, factory] : requests_) keys.push_back(key);
  return keys;
}

void AnaProtocolDataRegister::resetForTesting() {
  std::lock_guard lock(mutex_);
  responses_.clear();
  requests_.clear();
}
