/*
 * Keeps the images in a list ordered by use, with a map from key to list position. A hit splices
 * its node to the front, which leaves the stored iterators valid; a store adds at the front, then
 * drops entries from the back until the total fits.
 */
#include "core/image_memory_cache.hpp"

std::shared_ptr<const platform::Image> ImageMemoryCache::objectForKey(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto found = index_.find(key);
  if (found == index_.end()) return nullptr;
  entries_.splice(entries_.begin(), entries_, found->second);
  return found->second->image;
}

void ImageMemoryCache::setObject(const std::string& key, std::shared_ptr<const platform::Image> image, size_t cost) {
  std::lock_guard lock(mutex_);
  if (auto found = index_.find(key); found != index_.end()) {
    totalCost_ -= found->second->cost;
    entries_.erase(found->second);
    index_.erase(found);
  }
  // The key's old entry is already gone, so a null image or too high a cost amounts to removing
  // the key.
  if (!image || cost > totalCostLimit_) return;
  entries_.push_front({key, std::move(image), cost});
  index_[key] = entries_.begin();
  totalCost_ += cost;
  evictToLimit();
}

void ImageMemoryCache::removeAllObjects() {
  std::lock_guard lock(mutex_);
  entries_.clear();
  index_.clear();
  totalCost_ = 0;
}

size_t ImageMemoryCache::totalCost() const {
  std::lock_guard lock(mutex_);
  return totalCost_;
}

size_t ImageMemoryCache::count() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

void ImageMemoryCache::evictToLimit() {
  while (totalCost_ > totalCostLimit_ && !entries_.empty()) {
    totalCost_ -= entries_.back().cost;
    index_.erase(entries_.back().key);
    entries_.pop_back();
  }
}
