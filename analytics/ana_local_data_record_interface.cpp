/*
 * Gathers records in a shared memory queue and writes them to the store in batches. A save starts
 * a one-shot timer if none is held; the timer or a full queue then calls notifyToPersist(), which
 * queues doPersist() on the operation queue. The `writing` flag spans the time from that request
 * to the end of the write, so saves and the timer request no second batch meanwhile.
 * flushObjectsToDB() bypasses this path and writes on the calling thread. The merging front end
 * first tries to fold a record into a waiting one of the same name and otherwise uses the ordinary
 * save.
 */
#include "analytics/ana_local_data_record_interface.hpp"

#include <atomic>
#include <exception>
#include <mutex>

#include "analytics/ana_log.hpp"
#include "analytics/ana_sqlite_persist_handler.hpp"
#include "analytics/analytics_operation_center.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/timer.hpp"

namespace {

// What both front ends share, under one lock.
struct SharedState {
  // Recursive because locked methods call one another: saveObject() enters initTimer() and
  // notifyToPersist(), and the merging save enters the ordinary one.
  std::recursive_mutex lock;
  std::unique_ptr<AnaDataPersistQueue> queue;
  std::shared_ptr<AnaSqlitePersistHandler> handler;
  std::weak_ptr<AnaPersistListener> listener;
  std::shared_ptr<platform::Timer> timer;
  bool writing = false;
  // Atomic because setDbMaxSize() and the limit check in doPersist() access it without the lock.
  std::atomic<int> dbMaxSize{AnaLocalDataRecordInterface::kDefaultDbMaxSize};
  std::atomic<int> completedBatches{0};
  std::shared_ptr<AnaEventMerger> merger;
};

SharedState& state() {
  static platform::NeverDestroyed<SharedState> instance;
  return *instance;
}

}  // namespace

AnaLocalDataRecordInterface& AnaLocalDataRecordInterface::sharedInstance() {
  static platform::NeverDestroyed<AnaLocalDataRecordInterface> instance;
  return *instance;
}

void AnaLocalDataRecordInterface::resetForTesting() {
  SharedState& s = state();
  std::lock_guard lock(s.lock);
  if (s.timer) s.timer->invalidate();
  s.timer.reset();
  s.queue = std::make_unique<AnaDataPersistQueue>();
  s.handler.reset();
  s.listener.reset();
  s.writing = false;
  s.dbMaxSize = kDefaultDbMaxSize;
  s.completedBatches = 0;
  s.merger.reset();
  // The trigger time is the one setting each front end holds for itself, so both are reset. If an
  // instance is first built here, its constructor takes the lock this thread already holds.
  sharedInstance().maxTime_ = kDefaultMaxTime;
  AnaLocalDataRecordInterfaceWithEventMerge::sharedInstance().maxTime_ = kDefaultMaxTime;
}

AnaLocalDataRecordInterface::AnaLocalDataRecordInterface() {
  SharedState& s = state();
  std::lock_guard lock(s.lock);
  // Whichever front end is built first creates the queue, and the second finds it and shares it.
  if (!s.queue) s.queue = std::make_unique<AnaDataPersistQueue>();
}

bool AnaLocalDataRecordInterface::saveObject(const std::shared_ptr<AnalyticsPersistObject>& object) {
  SharedState& s = state();
  std::lock_guard lock(s.lock);
  if (!s.timer) initTimer();
  const bool taken = s.queue->addObject(object);
  // Checked after the add, so with the default size the 20th record itself sets off the batch. If
  // a write is already under way, the check at the end of doPersist() takes over.
  if (s.queue->getCurrSize() >= s.queue->getMaxSize() && !s.writing) {
    if (s.timer && s.timer->isValid()) s.timer->invalidate();
    notifyToPersist();
  }
  return taken;
}

void AnaLocalDataRecordInterface::saveObjects(const AnalyticsPersistObjects& objects) {
  // The call is virtual, so on the merging front end each record goes through the merge.
  for (const auto& object : objects) saveObject(object);
}

// The timer belongs to the main run loop; it is held from here on, so a second record arriving
// before the main thread runs starts no second timer.
void AnaLocalDataRecordInterface::initTimer() {
  SharedState& s = state();
  std::lock_guard lock(s.lock);
  if (s.timer) return;
  AnaLocalDataRecordInterface* self = this;
  // The timer fires once and uses the trigger time of whichever front end started it, though the
  // batch holds records from both. It captures a raw pointer, so this object must outlive the
  // timer; the same holds for the operation queued in notifyToPersist().
  s.timer = platform::Timer::create(maxTime_, false, [self](platform::Timer&) { self->timerFire(); });
  platform::RunLoop::main().addTimer(s.timer);
}

void AnaLocalDataRecordInterface::timerFire() {
  SharedState& s = state();
  std::lock_guard lock(s.lock);
  if (!s.writing) notifyToPersist();
}

void AnaLocalDataRecordInterface::notifyToPersist() {
  SharedState& s = state();
  std::lock_guard lock(s.lock);
  if (s.timer) s.timer->invalidate();
  // Dropping the timer lets the next save start a new one for the following batch.
  s.timer.reset();
  // Set now rather than when the operation runs; otherwise each save on a full queue in between
  // would request another batch.
  s.writing = true;
  AnaLocalDataRecordInterface* self = this;
  AnalyticsOperationCenter::sharedInstance().opQueue().addOperation([self](platform::Operation&) { self->doPersist(); });
}

void AnaLocalDataRecordInterface::doPersist() {
  SharedState& s = state();
  try {
    AnalyticsPersistObjects records;
    std::shared_ptr<AnaSqlitePersistHandler> handler;
    {
      // The lock covers only emptying the queue and picking the handler. The store work below runs
      // without it, so producers can keep adding, and the local handler pointer keeps the object
      // alive if the shared one is reset.
      std::lock_guard lock(s.lock);
      s.writing = true;
      records = s.queue->fetchAllObjectsAndClean();
      if (!s.handler || !s.handler->isInited()) s.handler = AnaSqlitePersistHandler::getDefaultHandler();
      handler = s.handler;
    }
    if (handler) {
      platform::Error error;
      // A negative count means the query failed and `error` holds the reason.
      const int rows = handler->getObjectCount(&error);
      if (rows < 0) {
        AnaLog::line("ERROR: get current db size failed " + error.description);
      } else if (rows < s.dbMaxSize.load()) {
        handler->saveObjects(records, &error);
      }
    }
    std::weak_ptr<AnaPersistListener> listener;
    {
      std::lock_guard lock(s.lock);
      listener = s.listener;
    }
    // The listener is told in an operation of its own, outside the lock, and also when the batch
    // stored nothing. The weak pointer lets it be destroyed in the meantime.
    AnalyticsOperationCenter::sharedInstance().opQueue().addOperation([listener](platform::Operation&) {
      if (auto target = listener.lock()) target->onPersist();
    });
  } catch (const std::exception& exception) {
    AnaLog::line(std::string("ERROR: got local data record doPersist NSException ") + exception.what());
  }
  // Reached after an exception too; a flag left set would stop saves and the timer from starting
  // another batch.
  std::lock_guard lock(s.lock);
  s.writing = false;
  ++s.completedBatches;
  // A queue that filled while this batch was written goes next, rather than refusing records
  // until its timer fires.
  if (s.queue->getCurrSize() >= s.queue->getMaxSize()) notifyToPersist();
}

void AnaLocalDataRecordInterface::flushObjectsToDB() {
  SharedState& s = state();
  std::lock_guard lock(s.lock);
  if (s.timer && s.timer->isValid()) s.timer->invalidate();
  if (!s.handler || !s.handler->isInited()) s.handler = AnaSqlitePersistHandler::getDefaultHandler();
  if (!s.handler) return;
  // Fetched only once a handler exists, so without one the records stay queued. Unlike the batch
  // path, a flush does not look at the row limit.
  const AnalyticsPersistObjects records = s.queue->fetchAllObjectsAndClean();
  if (records.empty()) return;
  platform::Error error;
  s.handler->saveObjects(records, &error);
}

bool AnaLocalDataRecordInterface::isFull() const {
  SharedState& s = state();
  std::lock_guard lock(s.lock);
  // A queue filled partly with low-priority records does not count as full here, since a
  // high-priority record can still replace one of them.
  return s.queue->isFUll() && s.writing;
}

std::shared_ptr<AnalyticsPersistObject> AnaLocalDataRecordInterface::findObjBySelector(
    const AnaDataPersistQueue::KeyOf& key, const std::string& value) const {
  SharedState& s = state();
  std::lock_guard lock(s.lock);
  return s.queue->findObjBySelector(key, value);
}

void AnaLocalDataRecordInterface::setMaxSize(int maxSize) {
  SharedState& s = state();
  std::lock_guard lock(s.lock);
  s.queue->setMaxSize(maxSize);
}

void AnaLocalDataRecordInterface::setPersistListener(std::weak_ptr<AnaPersistListener> listener) {
  SharedState& s = state();
  std::lock_guard lock(s.lock);
  s.listener = std::move(listener);
}

void AnaLocalDataRecordInterface::setDbMaxSize(int rows) { state().dbMaxSize = rows; }

int AnaLocalDataRecordInterface::completedBatchCountForTesting() { return state().completedBatches.load(); }

AnaLocalDataRecordInterfaceWithEventMerge& AnaLocalDataRecordInterfaceWithEventMerge::sharedInstance() {
  static platform::NeverDestroyed<AnaLocalDataRecordInterfaceWithEventMerge> instance;
  return *instance;
}

void AnaLocalDataRecordInterfaceWithEventMerge::setEventMerger(std::shared_ptr<AnaEventMerger> merger) {
  SharedState& s = state();
  std::lock_guard lock(s.lock);
  s.merger = std::move(merger);
}

bool AnaLocalDataRecordInterfaceWithEventMerge::saveObject(const std::shared_ptr<AnalyticsPersistObject>& object) {
  SharedState& s = state();
  // Held from the search to the add, so two threads saving the same new name cannot both miss it
  // and queue two records.
  std::lock_guard lock(s.lock);
  const std::shared_ptr<AnaEventMerger> merger = s.merger;
  // A null record, a missing merger and a record that is no event all end up without a name and
  // are refused.
  const std::optional<std::string> name = object && merger ? merger->eventNameOf(*object) : std::nullopt;
  if (!name) {
    AnaLog::line("ERROR: obj is not a eventrecord ,will not save using AnaLocalDataRecordInterfaceWithEventMerge");
    return false;
  }
  const auto queued = s.queue->findObjBySelector(
      [&merger](const AnalyticsPersistObject& record) { return merger->eventNameOf(record); }, *name);
  // Merging leaves the number of queued records unchanged, so it triggers no batch. Once a batch
  // has taken the record, the next one of that name starts afresh.
  if (queued) {
    merger->mergeEvent(*queued, *object);
    return true;
  }
  merger->initMergeEvent(*object);
  return AnaLocalDataRecordInterface::saveObject(object);
}
