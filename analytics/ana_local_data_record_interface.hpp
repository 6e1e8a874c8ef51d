#pragma once
// The front end that producers hand frequent records to (events, probe results, launch
// summaries). Records wait in one in-memory queue and are stored in batches: when the queue is
// full, maxTime seconds (30) after the first record of a batch, and on a flush when the app
// leaves the foreground. After each timed or full-queue batch the persist listener is told.
//
// The merging front end folds event records of the same name together while they wait.
//
// Any thread. Both front ends share the queue, the store handler, the timer, the writing flag and
// the listener under one lock. The timer runs on the main run loop; batch writes and the
// listener's notification on the SDK's general queue; a flush on the caller's thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "analytics/ana_data_persist_queue.hpp"
#include "analytics/ana_persist_listener.hpp"
#include "analytics/analytics_persist_object.hpp"

class AnaLocalDataRecordInterface {
 public:
  static constexpr int kDefaultMaxTime = 30;
  static constexpr int kDefaultDbMaxSize = 400;

  static AnaLocalDataRecordInterface& sharedInstance();
  // Tests: an empty queue, no timer, no listener, default limits, as a new run of the process.
  static void resetForTesting();

  AnaLocalDataRecordInterface();
  virtual ~AnaLocalDataRecordInterface() = default;

  // Whether the record was taken: a queue that is full while its batch is being handed to the
  // writer refuses it, and the caller keeps it or reports it lost.
  virtual bool saveObject(const std::shared_ptr<AnalyticsPersistObject>& object);
  void saveObjects(const AnalyticsPersistObjects& objects);
  void flushObjectsToDB();
  // Whether the queue is full while a batch write is under way.
  bool isFull() const;
  std::shared_ptr<AnalyticsPersistObject> findObjBySelector(const AnaDataPersistQueue::KeyOf& key,
                                                            const std::string& value) const;
  void setMaxSize(int maxSize);
  void setMaxTriggerTime(int seconds) { maxTime_ = seconds; }
  void setPersistListener(std::weak_ptr<AnaPersistListener> listener);
  // The row limit of timed batches (the common strategy's dbMaxSize, 400 until one arrives).
  static void setDbMaxSize(int rows);

  void initTimer();
  void timerFire();
  void notifyToPersist();
  void doPersist();

  // What a batch write did last (tests and benchmarks wait for it).
  static int completedBatchCountForTesting();

 protected:
  int maxTime_ = kDefaultMaxTime;
};

// What the merging front end needs of event records; the event handler provides it.
class AnaEventMerger {
 public:
  virtual ~AnaEventMerger() = default;
  // The record's event name, or nothing when it is not an event record.
  virtual std::optional<std::string> eventNameOf(const AnalyticsPersistObject& record) const = 0;
  // Folds `newer` into `queued`, which stays in the queue.
  virtual void mergeEvent(AnalyticsPersistObject& queued, const AnalyticsPersistObject& newer) = 0;
  // Prepares the first record of its name.
  virtual void initMergeEvent(AnalyticsPersistObject& record) = 0;
};

class AnaLocalDataRecordInterfaceWithEventMerge : public AnaLocalDataRecordInterface {
 public:
  static AnaLocalDataRecordInterfaceWithEventMerge& sharedInstance();
  static void setEventMerger(std::shared_ptr<AnaEventMerger> merger);

  bool saveObject(const std::shared_ptr<AnalyticsPersistObject>& object) override;
};
