/*
 * A bounded in-memory queue in two lists: priorities 0 and 1 go to the head list, 2 and 3 to the
 * tail list, and readers get the head list first. One mutex guards both lists, the limit and
 * currSize_, which equals their combined length.
 */
#include "analytics/ana_data_persist_queue.hpp"

bool AnaDataPersistQueue::addObject(const std::shared_ptr<AnalyticsPersistObject>& object) {
  if (!object) return false;
  std::lock_guard lock(mutex_);
  const int headCount = static_cast<int>(headList_.size());
  if (headCount >= maxSize_ && currSize_ >= maxSize_) return false;
  const int priority = object->priority();
  if (priority == 2 || priority == 3) {
    if (currSize_ >= maxSize_) return false;
    tailList_.push_back(object);
    ++currSize_;
    return true;
  }
  if (priority != 0 && priority != 1) return false;
  if (currSize_ < maxSize_) {
    headList_.push_back(object);
    ++currSize_;
    return true;
  }
  // Full, but a tail object can give way: the newest one is dropped. With a limit of 3, one head
  // and two tail objects become two and one, so currSize_ stays 3.
  if (headCount < maxSize_ && !tailList_.empty()) {
    tailList_.pop_back();
    headList_.push_back(object);
    return true;
  }
  return false;
}

AnalyticsPersistObjects AnaDataPersistQueue::fetchAllObjectsAndClean() {
  // Copying and clearing under one lock keeps an object added meanwhile from being lost.
  std::lock_guard lock(mutex_);
  AnalyticsPersistObjects all(headList_.begin(), headList_.end());
  all.insert(all.end(), tailList_.begin(), tailList_.end());
  headList_.clear();
  tailList_.clear();
  currSize_ = 0;
  return all;
}

AnalyticsPersistObjects AnaDataPersistQueue::getAllObjects() const {
  std::lock_guard lock(mutex_);
  AnalyticsPersistObjects all(headList_.begin(), headList_.end());
  all.insert(all.end(), tailList_.begin(), tailList_.end());
  return all;
}

std::shared_ptr<AnalyticsPersistObject> AnaDataPersistQueue::findObjBySelector(const KeyOf& key,
                                                                               const std::string& value) const {
  // The key function runs under the lock, so it must not call back into this queue.
  std::lock_guard lock(mutex_);
  for (const auto* list : {&headList_, &tailList_}) {
    for (const auto& object : *list) {
      if (key(*object) == value) return object;
    }
  }
  return nullptr;
}

// Counts the head list only, since tail objects can still be displaced.
bool AnaDataPersistQueue::isFUll() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(headList_.size()) >= maxSize_;
}

int AnaDataPersistQueue::getMaxSize() const {
  std::lock_guard lock(mutex_);
  return maxSize_;
}

int AnaDataPersistQueue::getCurrSize() const {
  std::lock_guard lock(mutex_);
  return currSize_;
}

// Lowering the limit removes nothing already held; only later additions feel it.
void AnaDataPersistQueue::setMaxSize(int maxSize) {
  std::lock_guard lock(mutex_);
  maxSize_ = maxSize;
}
