#pragma once
// A memory cache of decoded images by name, limited by total cost: storing past the limit drops
// the least recently used images first. An image costlier than the whole limit is not kept.
// Any thread (one lock).
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/graphics/image.hpp"

class ImageMemoryCache {
 public:
  explicit ImageMemoryCache(size_t totalCostLimit) : totalCostLimit_(totalCostLimit) {}

  std::shared_ptr<const platform::Image> objectForKey(const std::string& key);
  void setObject(const std::string& key, std::shared_ptr<const platform::Image> image, size_t cost);
  void removeAllObjects();
  size_t totalCostLimit() const { return totalCostLimit_; }
  size_t totalCost() const;
  size_t count() const;

 private:
  struct Entry {
    std::string key;
    std::shared_ptr<const platform::Image> image;
    size_t cost;
  };
  void evictToLimit();  // with mutex_ held

  const size_t totalCostLimit_;
  mutable std::mutex mutex_;
  std::list<Entry> entries_;  // most recently used first
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
  size_t totalCost_ = 0;
};
