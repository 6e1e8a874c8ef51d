/*
 * Buffers event records in memory and tells a listener when enough have gathered or a one-shot
 * timer has run out. Both handlers, plain and merging, work on one process-wide buffer, timer and
 * set of host settings behind a single lock. A saved record goes through append and afterAppend,
 * which either fires at once or makes sure that a timer runs. Firing only notifies; the records
 * stay buffered until getUploadPkg, reachMaxsize or flushObjectsToDB takes them. Records that do
 * not go into an upload package are handed to local storage.
 */
#include "analytics/events/ana_real_time_event_handler.hpp"

#include <mutex>

#include "analytics/ana_local_data_record_interface.hpp"
#include "analytics/ana_log.hpp"
#include "analytics/ana_sqlite_persist_handler.hpp"
#include "analytics/events/event_record_handler.hpp"
#include "analytics/sdk/analytics.hpp"
#include "analytics/sdk/analytics_strategy_query_handler.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/timer.hpp"

namespace {

// What the plain and the merging buffer share.
struct Shared {
  // Recursive because methods call each other with the lock held: append calls effectiveCount,
  // getUploadPkg calls clearTimer, and the merging save calls findObjectByName and append.
  std::recursive_mutex lock;
  std::vector<std::shared_ptr<NSEventRecord>> buffer;
  std::shared_ptr<platform::Timer> timer;
  bool timerRunning = false;
  // Weak, so registering a listener does not keep it alive; once it is gone, firing just clears
  // the timer.
  std::weak_ptr<AnaUplaodNotifier> listener;
  int userDuration = 60;
  // Tells a value the host chose from the initial 60, which on its own must not override the
  // handler's own duration.
  bool userDurationSet = false;
  int userCount = 10;
  bool userCountSet = false;
  std::shared_ptr<AnaRealTimeEventHandler> plain;
  std::shared_ptr<AnaRealTimeMergeEventHandler> merging;
};

Shared& shared() {
  // Allocated once and not deleted, so the lock and buffer remain usable by threads or timers that
  // still run while the process exits.
  static auto* state = new Shared();
  return *state;
}

// True when there is no local strategy yet, or when that strategy does not ask for the server's
// values to be used.
bool hostSettingsApply() {
  const auto strategy = Analytics::getDefualtAnalytics()->localStrategy();
  return !(strategy && strategy->useServer);
}

// A failed save is reported only in the log, as failureText followed by the error's description;
// the caller gets no result.
void storeRecords(const std::vector<std::shared_ptr<NSEventRecord>>& records, const char* failureText) {
  if (records.empty()) return;
  platform::Error error;
  const AnalyticsPersistObjects objects(records.begin(), records.end());
  if (!AnaSqlitePersistHandler::getDefaultHandler()->saveObjects(objects, &error)) {
    AnaLog::line(std::string(failureText) + error.description);
  }
}

}  // namespace

std::shared_ptr<NSRequestPackage> anaEventUploadRequest(std::vector<std::shared_ptr<NSEventRecord>> records,
                                                        int32_t command) {
  auto body = std::make_shared<NSEventRecordPackage>();
  body->list = std::move(records);
  auto request = anaStrategyQueryRequest(command);
  request->sBuffer = std::move(body);
  return request;
}

std::shared_ptr<AnaRealTimeEventHandler> AnaRealTimeEventHandler::sharedInstance() {
  // Holding the lock across the test and the creation keeps two threads from each making an
  // instance.
  std::lock_guard lock(shared().lock);
  if (!shared().plain) shared().plain = std::make_shared<AnaRealTimeEventHandler>();
  return shared().plain;
}

std::shared_ptr<AnaRealTimeMergeEventHandler> AnaRealTimeMergeEventHandler::sharedInstance() {
  std::lock_guard lock(shared().lock);
  if (!shared().merging) shared().merging = std::make_shared<AnaRealTimeMergeEventHandler>();
  return shared().merging;
}

void AnaRealTimeEventHandler::resetForTesting() {
  std::lock_guard lock(shared().lock);
  // Invalidated before the pointer is dropped, so that a timer from before the reset does not fire
  // into the fresh state.
  if (shared().timer) shared().timer->invalidate();
  shared().timer.reset();
  shared().timerRunning = false;
  shared().buffer.clear();
  shared().listener.reset();
  shared().userDuration = 60;
  shared().userDurationSet = false;
  shared().userCount = 10;
  shared().userCountSet = false;
  shared().plain.reset();
  shared().merging.reset();
}

void AnaRealTimeEventHandler::setMaxSizeDataListener(std::weak_ptr<AnaUplaodNotifier> listener) {
  std::lock_guard lock(shared().lock);
  shared().listener = std::move(listener);
}

bool AnaRealTimeEventHandler::append(const std::shared_ptr<NSEventRecord>& record) {
  std::lock_guard lock(shared().lock);
  shared().buffer.push_back(record);
  // Counts after the push, so with a limit of 10 the tenth record is the one that returns true.
  return static_cast<int>(shared().buffer.size()) >= effectiveCount();
}

// Called without the lock held, because fireSchedule may call the listener. The timer is started
// by the first record after a clear and is not extended by later ones, so the wait is measured
// from that record.
void AnaRealTimeEventHandler::afterAppend(bool countReached) {
  if (countReached) {
    fireSchedule();
    return;
  }
  {
    std::lock_guard lock(shared().lock);
    if (shared().timerRunning) return;
  }
  if (platform::RunLoop::isMainThread()) {
    initTimer();
  } else {
    // The timer is set up on the main thread. Capturing a shared pointer keeps the handler alive
    // until the task has run.
    platform::performOnMainThread([self = shared_from_this()] { self->initTimer(); }, false);
  }
}

void AnaRealTimeEventHandler::saveObject(const std::shared_ptr<NSEventRecord>& record) {
  if (!record) return;
  afterAppend(append(record));
}

void AnaRealTimeEventHandler::saveObjectAndPerformUpload(const std::shared_ptr<NSEventRecord>& record) {
  if (record) {
    std::lock_guard lock(shared().lock);
    shared().buffer.push_back(record);
  }
  // Fires even when the record is null, so the call also serves to push out what is already
  // buffered.
  fireSchedule();
}

void AnaRealTimeEventHandler::initTimer() {
  std::lock_guard lock(shared().lock);
  // Checked again under the lock, since several threads may have queued this call before the first
  // one ran.
  if (shared().timerRunning) return;
  const double seconds = effectiveDurationSeconds();
  // The timer sits in the shared state, and a strong capture there would keep the handler alive
  // for as long as the timer exists.
  std::weak_ptr<AnaRealTimeEventHandler> weak = shared_from_this();
  shared().timer = platform::Timer::scheduledTimer(seconds, false, [weak](platform::Timer&) {
    if (const auto self = weak.lock()) self->fireSchedule();
  });
  shared().timerRunning = true;
}

void AnaRealTimeEventHandler::clearTimer() {
  std::lock_guard lock(shared().lock);
  if (shared().timer) shared().timer->invalidate();
  shared().timer.reset();
  shared().timerRunning = false;
}

void AnaRealTimeEventHandler::fireSchedule() {
  std::shared_ptr<AnaUplaodNotifier> listener;
  {
    std::lock_guard lock(shared().lock);
    // Clearing before the notification lets the next append start a new timer, even if the
    // listener leaves the buffer as it is.
    clearTimer();
    listener = shared().listener.lock();
  }
  // Called after the lock is released, so other threads can go on saving events while the listener
  // works.
  if (listener) listener->reachMaxsize();
}

// Takes the whole buffer and packs its leading records while their running total stays below
// byteLimit; a limit under 1 means no limit. The rest goes to the database. With a limit of 100
// and lengths 40, 50, 20 and 5, the totals are 40, 90 and 110, so two records are packed and two
// are stored.
std::shared_ptr<NSRequestPackage> AnaRealTimeEventHandler::getUploadPkg(int byteLimit) {
  std::vector<std::shared_ptr<NSEventRecord>> taken;
  {
    std::lock_guard lock(shared().lock);
    // Swapping empties the buffer in one step, so measuring and storing run outside the lock and
    // events saved meanwhile join the next batch.
    taken.swap(shared().buffer);
    clearTimer();
  }
  if (taken.empty()) return nullptr;
  std::vector<std::shared_ptr<NSEventRecord>> package;
  std::vector<std::shared_ptr<NSEventRecord>> overflow;
  int64_t sum = 0;
  for (const auto& record : taken) {
    // After the first record that does not fit, all later ones follow it, even small ones, so the
    // package is an unbroken run from the front. A total equal to the limit counts as not fitting.
    if (!overflow.empty()) {
      overflow.push_back(record);
      continue;
    }
    sum += record->encLength();
    if (byteLimit < 1 || sum < byteLimit) {
      package.push_back(record);
    } else {
      overflow.push_back(record);
    }
  }
  storeRecords(overflow, "ERROR: error in save dropeed datas when fetch data with byte limit ");
  // Happens when the first record alone reaches the limit; by then everything taken has been
  // passed to the store.
  if (package.empty()) return nullptr;
  return anaEventUploadRequest(std::move(package), 11);
}

void AnaRealTimeEventHandler::reachMaxsize() {
  // A limit of 0 takes every buffered record. The request is built only to be unpacked again, and
  // its records go to local storage instead of being sent.
  const auto package = getUploadPkg(0);
  if (!package) return;
  const auto body = std::dynamic_pointer_cast<NSEventRecordPackage>(package->sBuffer);
  if (!body) return;
  AnaLocalDataRecordInterface::sharedInstance().saveObjects({body->list.begin(), body->list.end()});
}

// Empties the buffer straight into the database handler, without the local record interface that
// reachMaxsize uses.
void AnaRealTimeEventHandler::flushObjectsToDB() {
  std::vector<std::shared_ptr<NSEventRecord>> taken;
  {
    std::lock_guard lock(shared().lock);
    taken.swap(shared().buffer);
    clearTimer();
  }
  storeRecords(taken, "ERROR: error in flush realtime events ");
}

// Puts back the records of a package whose upload failed. They go to local storage and not into
// the buffer, so they do not count towards the next real-time batch.
void AnaRealTimeEventHandler::saveObjectsToLocalDB(const std::shared_ptr<NSRequestPackage>& package) {
  if (!package) return;
  const auto body = std::dynamic_pointer_cast<NSEventRecordPackage>(package->sBuffer);
  if (!body) return;
  AnaLog::line("INFO:  Hmw Realtime event uploader failed, and save " + std::to_string(body->list.size()) +
               " records to database");
  AnaLocalDataRecordInterface::sharedInstance().saveObjects({body->list.begin(), body->list.end()});
}

// Returns the buffered object itself, not a copy, so a change made through the pointer changes
// what will be uploaded.
std::shared_ptr<NSEventRecord> AnaRealTimeEventHandler::findObjectByName(const std::string& name) const {
  std::lock_guard lock(shared().lock);
  for (const auto& record : shared().buffer) {
    if (record->eventName == name) return record;
  }
  return nullptr;
}

void AnaRealTimeEventHandler::setUserRealEventDuratio(int seconds) {
  // Values outside 5 to 600 seconds are ignored and the previous setting stays.
  if (seconds < 5 || seconds > 600) return;
  std::lock_guard lock(shared().lock);
  shared().userDuration = seconds;
  shared().userDurationSet = true;
}

void AnaRealTimeEventHandler::setUserRealEventCount(int count) {
  // Accepts 5 to 50 records; anything else leaves the setting unchanged.
  if (count < 5 || count > 50) return;
  std::lock_guard lock(shared().lock);
  shared().userCount = count;
  shared().userCountSet = true;
}

int AnaRealTimeEventHandler::getUserRealEventDuration() const {
  std::lock_guard lock(shared().lock);
  // The host's setting or the initial 60, whether or not it is in force; effectiveDurationSeconds
  // decides that.
  return shared().userDuration;
}

int AnaRealTimeEventHandler::getUserRealEventCount() const {
  std::lock_guard lock(shared().lock);
  return shared().userCount;
}

int AnaRealTimeEventHandler::realEventDuration() const {
  std::lock_guard lock(shared().lock);
  return realEventDuration_;
}

void AnaRealTimeEventHandler::setRealEventDuration(int minutes) {
  std::lock_guard lock(shared().lock);
  realEventDuration_ = minutes;
}

int AnaRealTimeEventHandler::realEventMaxCount() const {
  std::lock_guard lock(shared().lock);
  return realEventMaxCount_;
}

void AnaRealTimeEventHandler::setRealEventMaxCount(int count) {
  std::lock_guard lock(shared().lock);
  realEventMaxCount_ = count;
}

int AnaRealTimeEventHandler::effectiveDurationSeconds() const {
  const bool host = hostSettingsApply();
  std::lock_guard lock(shared().lock);
  if (host && shared().userDurationSet && shared().userDuration >= 1) return shared().userDuration;
  // The handler's own duration is in minutes while the host's is in seconds, so 2 here gives 120.
  // It applies when the server's values are to be used or the host has set nothing.
  return realEventDuration_ * 60;
}

int AnaRealTimeEventHandler::effectiveCount() const {
  const bool host = hostSettingsApply();
  std::lock_guard lock(shared().lock);
  if (host && shared().userCountSet && shared().userCount >= 1) return shared().userCount;
  return realEventMaxCount_;
}

std::vector<std::shared_ptr<NSEventRecord>> AnaRealTimeEventHandler::bufferedForTesting() const {
  std::lock_guard lock(shared().lock);
  return shared().buffer;
}

bool AnaRealTimeEventHandler::timerRunningForTesting() const {
  std::lock_guard lock(shared().lock);
  return shared().timerRunning;
}

// Keeps one buffered record per event name for the events saved here: a repeat is merged into the
// record already waiting, and only a new name is appended.
void AnaRealTimeMergeEventHandler::saveObject(const std::shared_ptr<NSEventRecord>& record) {
  if (!record) return;
  bool countReached = false;
  {
    // Held from the search to the append, so two threads saving the same new name cannot both miss
    // it and add it twice.
    std::lock_guard lock(shared().lock);
    if (const auto kept = findObjectByName(record->eventName)) {
      EventRecordHandler::getDefaultHandler()->mergeEvent(kept.get(), record.get());
      // A merge adds nothing to the buffer, so neither the count nor the timer needs another look.
      return;
    }
    EventRecordHandler::getDefaultHandler()->initMergeEvent(record.get());
    countReached = append(record);
  }
  // Outside the block above, so the lock is free when the listener is notified.
  afterAppend(countReached);
}
