#pragma once
// The process-wide keyed cache of a fixed number of objects (30 unless set) that drops the least
// recently used one; the place cards keep server answers in it. Everything goes on a memory
// warning.
//
// Main thread only (the shared instance is created thread-safely).
#include <any>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>

class GVCache {
 public:
  static constexpr int32_t kDefaultCacheMaxNum = 30;

  // Observes the application's memory warning.
  static std::shared_ptr<GVCache> sharedCache();

  GVCache();
  ~GVCache();
  GVCache(const GVCache&) = delete;
  GVCache& operator=(const GVCache&) = delete;

  // Ignored for an empty object or key. A new key past the limit first evicts the oldest.
  void setCacheObject(std::any object, std::string_view key);
  // The object (which becomes the most recently used), or an empty any.
  std::any cacheObjectForKey(std::string_view key);
  void removeObjectForKey(std::string_view key);
  // A limit of 0 or less means 30; the oldest keys beyond the new limit go.
  void setCacheNum(int32_t limit);
  void handleMemoryWarningNotification();

  int32_t cacheMaxNum() const { return cacheMaxNum_; }
  // The keys, least recently used first.
  const std::deque<std::string>& keyList() const { return keyList_; }

 private:
  void touch(const std::string& key);
  void evictBeyond(size_t limit);

  std::map<std::string, std::any, std::less<>> cache_;
  std::deque<std::string> keyList_;
  int32_t cacheMaxNum_ = kDefaultCacheMaxNum;
};
