/*
 * Keeps objects by name in cache_ and their order of use in keyList_, oldest at the front. Each
 * key stands exactly once in both containers, so every insertion, removal and eviction must change
 * the two together. Storing or reading an object moves its key to the back, and eviction takes
 * keys from the front.
 */
#include "core/gv_cache.hpp"

#include <algorithm>

#include "platform/foundation/application_notifications.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/notification_center.hpp"

std::shared_ptr<GVCache> GVCache::sharedCache() {
  static platform::NeverDestroyed<std::shared_ptr<GVCache>> instance(std::make_shared<GVCache>());
  return *instance;
}

GVCache::GVCache() {
  platform::NotificationCenter::defaultCenter().addObserver(
      this, platform::ApplicationDidReceiveMemoryWarningNotification,
      [this](const platform::Notification&) { handleMemoryWarningNotification(); });
}

// The observer's lambda captures this, so it must be gone before the object is.
GVCache::~GVCache() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

void GVCache::setCacheObject(std::any object, std::string_view key) {
  if (!object.has_value() || key.empty()) return;
  std::string name(key);
  if (cache_.contains(name)) {
    touch(name);
  } else {
    // Makes room for the key about to be added: with a limit of 30 and 30 keys, one is evicted, 29
    // remain and the push restores 30.
    if (static_cast<int32_t>(keyList_.size()) >= cacheMaxNum_) evictBeyond(static_cast<size_t>(cacheMaxNum_ - 1));
    keyList_.push_back(name);
  }
  cache_[name] = std::move(object);
}

std::any GVCache::cacheObjectForKey(std::string_view key) {
  auto found = cache_.find(key);
  if (key.empty() || found == cache_.end()) return {};
  touch(found->first);
  return found->second;
}

void GVCache::removeObjectForKey(std::string_view key) {
  auto found = cache_.find(key);
  if (key.empty() || found == cache_.end()) return;
  keyList_.erase(std::find(keyList_.begin(), keyList_.end(), found->first));
  cache_.erase(found);
}

void GVCache::setCacheNum(int32_t limit) {
  cacheMaxNum_ = limit <= 0 ? kDefaultCacheMaxNum : limit;
  evictBeyond(static_cast<size_t>(cacheMaxNum_));
}

void GVCache::handleMemoryWarningNotification() {
  keyList_.clear();
  cache_.clear();
}

void GVCache::touch(const std::string& key) {
  auto found = std::find(keyList_.begin(), keyList_.end(), key);
  if (found != keyList_.end()) keyList_.erase(found);
  keyList_.push_back(key);
}

void GVCache::evictBeyond(size_t limit) {
  while (keyList_.size() > limit) {
    // The map entry goes first, while front() still refers to a live key.
    cache_.erase(keyList_.front());
    keyList_.pop_front();
  }
}
