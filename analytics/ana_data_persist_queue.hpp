#pragma once
// The in-memory queue of records waiting to be stored: a head list (priority 0 or 1) and a tail
// list (priority 2 or 3), oldest first in each. A full queue takes a high-priority record by
// evicting the newest low-priority one. Any thread, under the queue's lock.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "analytics/analytics_persist_object.hpp"

class AnaDataPersistQueue {
 public:
  static constexpr int kDefaultMaxSize = 20;

  explicit AnaDataPersistQueue(int maxSize = kDefaultMaxSize) : maxSize_(maxSize) {}

  // Whether the queue took the record (a full queue refuses it, or takes a high-priority one in
  // place of its newest low-priority record).
  bool addObject(const std::shared_ptr<AnalyticsPersistObject>& object);
  // The head records then the tail records, and the queue empty.
  AnalyticsPersistObjects fetchAllObjectsAndClean();
  AnalyticsPersistObjects getAllObjects() const;
  // The first record, head list first, for which `key` answers `value`.
  using KeyOf = std::function<std::optional<std::string>(const AnalyticsPersistObject&)>;
  std::shared_ptr<AnalyticsPersistObject> findObjBySelector(const KeyOf& key, const std::string& value) const;
  // Whether the head list alone fills the queue.
  bool isFUll() const;
  int getMaxSize() const;
  int getCurrSize() const;
  void setMaxSize(int maxSize);

 private:
  mutable std::mutex mutex_;
  std::deque<std::shared_ptr<AnalyticsPersistObject>> headList_;
  std::deque<std::shared_ptr<AnalyticsPersistObject>> tailList_;
  int maxSize_;
  int currSize_ = 0;
};
