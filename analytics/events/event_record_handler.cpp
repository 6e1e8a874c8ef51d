/*
 * Builds an NSEventRecord from an event's name, outcome, elapsed time, size and parameters and
 * hands it to a queue or a real-time buffer. The public recording calls differ only in the
 * arguments they pass to the private record(), which applies the refusals, has createRecordObject
 * fill the record, then sets type and priority and picks the target. Merged events carry their
 * parameters as a dictionary: initMergeEvent puts the counters into it, mergeEvent adds a later
 * event of the same name, and both rebuild the text from it. EventRecordMerger gives the merging
 * queue access to these two. Identity items and the clock correction come from AnaModel.
 */
#include "analytics/events/event_record_handler.hpp"

#include <algorithm>
#include <mutex>

#include "analytics/ana_log.hpp"
#include "analytics/ana_model.hpp"
#include "analytics/events/ana_real_time_event_handler.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/percent_escape.hpp"

namespace {

std::mutex gProviderLock;
std::function<bool()> gDayFlowRetained;

// The provider is copied under the lock and called after it is released, so a slow provider does
// not block other recording threads, and one that installs a new provider does not deadlock. With
// none installed the answer is false and events pass.
bool dayFlowRetained() {
  std::function<bool()> provider;
  {
    std::lock_guard lock(gProviderLock);
    provider = gDayFlowRetained;
  }
  return provider && provider();
}

// Text that cannot be escaped becomes empty, so a parameter is then written as "key=&" and not
// dropped.
std::string escaped(const std::string& text) {
  return platform::addingPercentEscapes(text, platform::TextEncoding::UTF8).value_or(std::string());
}

bool isSet(const std::optional<std::string>& value) { return value && !value->empty(); }

// "%@=…&" of an item the parameters do not hold already.
void appendItem(std::string& text, const platform::Value& params, const char* key,
                const std::optional<std::string>& value) {
  if (params.contains(key) || !isSet(value)) return;
  text += key;
  text += '=';
  text += *value;
  text += '&';
}

// A missing or non-numeric counter reads as 0, so the sums in mergeEvent need no separate first
// case.
int64_t numberOr0(const platform::Value& params, const char* key) {
  const platform::Value* value = params.asDictionary().find(key);
  return value && value->isNumber() ? value->asInt() : 0;
}

}  // namespace

std::string eventParamText(const platform::Value& value) { return value.asString(); }

std::shared_ptr<EventRecordHandler> EventRecordHandler::getDefaultHandler() {
  // Never destroyed: the SDK's threads (a speed run, the traffic recorder) may still record while
  // the process exits.
  static platform::NeverDestroyed<std::shared_ptr<EventRecordHandler>> handler(std::make_shared<EventRecordHandler>());
  return *handler;
}

void EventRecordHandler::setDayFlowRetainedProvider(std::function<bool()> provider) {
  std::lock_guard lock(gProviderLock);
  gDayFlowRetained = std::move(provider);
}

const std::vector<std::string>& EventRecordHandler::reservedKeys() {
  static const std::vector<std::string> keys{kMergeUpdateTime, kMergeEventCount, kMergeTotalElapse, kMergeTotalSize,
                                             kMergeFailCount,  kMergeFailElapse, kMergeFailSize};
  return keys;
}

bool EventRecordHandler::recordUserEvent(const std::string& name, bool ok, int32_t elapse, int32_t size,
                                         const platform::Value& params) {
  return record(Target::Queue, AnaPersistTypeEventRecord, 2, false, name, ok, elapse, size, params);
}

bool EventRecordHandler::recordTempUserEvent(const std::string& name, bool ok, int32_t elapse, int32_t size,
                                             const platform::Value& params) {
  return record(Target::Queue, AnaPersistTypeEarlyEventRecord, 2, false, name, ok, elapse, size, params);
}

bool EventRecordHandler::recordUserEventAndUpload(const std::string& name, bool ok, int32_t elapse, int32_t size,
                                                  const platform::Value& params) {
  return record(Target::RealTime, AnaPersistTypeEventRecord, 1, false, name, ok, elapse, size, params);
}

bool EventRecordHandler::recordUserEventAndImmediateUpload(const std::string& name, bool ok, int32_t elapse,
                                                           int32_t size, const platform::Value& params) {
  return record(Target::RealTimeNow, AnaPersistTypeEventRecord, 1, false, name, ok, elapse, size, params);
}

bool EventRecordHandler::recordAndMergeUserEvent(const std::string& name, bool ok, int32_t elapse, int32_t size,
                                                 const platform::Value& params) {
  return record(Target::MergingQueue, AnaPersistTypeEventRecord, 1, true, name, ok, elapse, size, params);
}

bool EventRecordHandler::recordAndMergeTempUserEvent(const std::string& name, bool ok, int32_t elapse, int32_t size,
                                                     const platform::Value& params) {
  return record(Target::MergingQueue, AnaPersistTypeEarlyEventRecord, 1, true, name, ok, elapse, size, params);
}

bool EventRecordHandler::recordAndMergeUserEventAndUpload(const std::string& name, bool ok, int32_t elapse,
                                                          int32_t size, const platform::Value& params) {
  return record(Target::MergingRealTime, AnaPersistTypeEventRecord, 1, true, name, ok, elapse, size, params);
}

bool EventRecordHandler::record(Target target, int type, int priority, bool merged, const std::string& name,
                                bool isSucceed, int32_t elapse, int32_t size, const platform::Value& params) {
  if (dayFlowRetained()) {
    AnaLog::line("ERROR: got max day flow set ,will not enable event recortd");
    return false;
  }
  // Tested before the record is built, so a full queue costs no model snapshot and no parameter
  // text.
  if (target == Target::Queue && AnaLocalDataRecordInterface::sharedInstance().isFull()) return false;
  if (target == Target::MergingQueue && AnaLocalDataRecordInterfaceWithEventMerge::sharedInstance().isFull()) {
    return false;
  }
  auto event = std::make_shared<NSEventRecord>();
  // A merged event passes null parameters here, so its text at first holds only the identity items
  // and "prod_ver". The real parameters go into `params` below, and initMergeEvent writes the text
  // again from them.
  if (!createRecordObject(*event, name, isSucceed, elapse, size, merged ? platform::Value() : params)) return false;
  if (merged) {
    // The merge counters are stored in this dictionary, so anything else is replaced by an empty
    // one.
    event->params = params.isDictionary() ? params : platform::Value::dictionary();
    event->eventType = 1;
  }
  // These two must follow createRecordObject, which sets type 2 and priority 2 itself. A merged
  // temporary event, for example, ends with type 41 and priority 1; in the other order both would
  // be lost.
  event->setPriority(priority);
  event->setType(type);
  switch (target) {
    case Target::Queue:
      // A queue that filled while its batch was handed over refuses the event: not recorded.
      return AnaLocalDataRecordInterface::sharedInstance().saveObject(event);
    case Target::MergingQueue: {
      // The merging queue folds through this handler's rules.
      static const auto merger = std::make_shared<EventRecordMerger>();
      // Set before each save, so the queue has its folding rules by the time the first event
      // reaches it. It is the same object every time, which makes repeating the call harmless.
      AnaLocalDataRecordInterfaceWithEventMerge::setEventMerger(merger);
      return AnaLocalDataRecordInterfaceWithEventMerge::sharedInstance().saveObject(event);
    }
    // The real-time buffers report nothing back here, so true for these targets means handed over,
    // not stored or uploaded.
    case Target::RealTime:
      AnaRealTimeEventHandler::sharedInstance()->saveObject(event);
      break;
    case Target::RealTimeNow:
      AnaRealTimeEventHandler::sharedInstance()->saveObjectAndPerformUpload(event);
      break;
    case Target::MergingRealTime:
      AnaRealTimeMergeEventHandler::sharedInstance()->saveObject(event);
      break;
  }
  return true;
}

bool EventRecordHandler::createRecordObject(NSEventRecord& record, const std::string& name, bool isSucceed,
                                            int64_t elapse, int64_t size, const platform::Value& params) {
  if (name.empty()) {
    AnaLog::line("ERROR: got nil event name when create event reocord object");
    return false;
  }
  // One snapshot supplies the address, access point and clock correction of the record.
  // createEventResultFromParam takes its own, so a change in between can show in the text alone.
  const AnaModelFields model = AnaModel::getDefualtAnaModel()->snapshot();
  record.setType(AnaPersistTypeEventRecord);
  record.setPriority(2);
  record.eventName = name;
  record.isSuccess = isSucceed ? 1 : 0;
  record.elapse = elapse;
  record.packageSize = size;
  record.srcIp = model.gatewayIP;
  // The record field always gets a text, while the "A19" item of the parameter text is left out
  // when the access point is unset.
  record.apn = isSet(model.apn) ? *model.apn : "unkown";
  double seconds = platform::Clock::current()->wallTime();
  // The correction is in seconds and is added before the conversion to milliseconds: a clock of
  // 1700000000.25 with a correction of 3 gives 1700000003250. Until the server time is known the
  // device clock is used as it is.
  if (model.gotServerTime) seconds += static_cast<double>(model.serverTimeDelta);
  record.eventTime = static_cast<int64_t>(seconds * 1000.0);
  record.setTime(record.eventTime);
  record.eventValue = createEventResultFromParam(params);
  return true;
}

// A key the caller supplies wins over the identity item of that name, so no key appears twice for
// that reason. With only the access point "wifi" set, the parameter n = 3 and version "1.2", the
// text is "A19=wifi&n=3&prod_ver=1.2&"; the closing '&' stays. "prod_ver" is written even when the
// version is empty.
std::string EventRecordHandler::createEventResultFromParam(const platform::Value& params) {
  const auto model = AnaModel::getDefualtAnaModel();
  const AnaModelFields fields = model->snapshot();
  std::string text;
  text.reserve(128);
  if (!params.contains("A8") && !fields.vop.empty()) appendStringWithUrlEncoding(text, fields.vop, "A8", true);
  appendItem(text, params, "A19", fields.apn);
  appendItem(text, params, "A23", fields.channel_id);
  // appendItem tests the key too, but its argument is computed before the call; this test avoids
  // asking the model for an identifier that would not be used.
  if (!params.contains("A5")) appendItem(text, params, "A5", model->getOpenUdid());
  appendItem(text, params, "A6", fields.macadd);
  if (!params.contains("A50")) appendItem(text, params, "A50", model->getUdidVendor());
  appendItem(text, params, "A51", fields.advUid);
  for (const auto& [key, value] : params.asDictionary()) {
    if (value.isNull()) continue;
    // Key and value are escaped here because the append never escapes a key. Passing true as well
    // would escape the value a second time.
    appendStringWithUrlEncoding(text, escaped(eventParamText(value)), escaped(key), false);
  }
  if (!params.contains("prod_ver")) {
    text += "prod_ver=";
    text += fields.appVersion;
    text += '&';
  }
  return text;
}

void EventRecordHandler::appendStringWithUrlEncoding(std::string& text, const std::optional<std::string>& value,
                                                     const std::optional<std::string>& key, bool encode) {
  // Only an absent value or key is skipped; an empty value still gives "key=&".
  if (!value || !key) return;
  text += *key;
  text += '=';
  text += encode ? escaped(*value) : *value;
  text += '&';
}

// Turns a single event into a merged record of one, so outcome, time, elapse and size must be set
// already. A failed event with elapse 120 and size 500 gets hmwEC 1, hmwFC 1, hmwFE 120 and hmwFS
// 500, with hmwTE and hmwTS 0. Running it on a record that has already absorbed others would set
// its count back to 1.
bool EventRecordHandler::initMergeEvent(NSEventRecord* event) {
  if (!event) {
    AnaLog::line("ERROR:  event is nil, will not init merge event");
    return false;
  }
  if (!event->params.isDictionary()) event->params = platform::Value::dictionary();
  auto& p = event->params;
  const bool ok = event->isSuccess != 0;
  p.set(kMergeUpdateTime, event->eventTime);
  p.set(kMergeEventCount, 1);
  p.set(kMergeTotalElapse, ok ? event->elapse : 0);
  p.set(kMergeTotalSize, ok ? event->packageSize : 0);
  p.set(kMergeFailElapse, ok ? 0 : event->elapse);
  p.set(kMergeFailSize, ok ? 0 : event->packageSize);
  p.set(kMergeFailCount, ok ? 0 : 1);
  // `params` is not part of the encoded record, so the counters reach storage and upload only
  // through this text.
  event->eventValue = createEventResultFromParam(event->params);
  return true;
}

// `kept` should have been through initMergeEvent; without it the count starts at 0 and misses its
// own event. A success of elapse 100 followed by a failure of 50 gives hmwEC 2, hmwTE 100, hmwFC
// 1, hmwFE 50 and a record elapse of 150. The outcome and eventTime of `kept` stay those of the
// first event; the newer time goes into hmwUT alone.
bool EventRecordHandler::mergeEvent(NSEventRecord* kept, const NSEventRecord* newer) {
  if (!kept || !newer || kept->eventName != newer->eventName) {
    AnaLog::line("ERROR: two event has not same name, will not merge");
    return false;
  }
  kept->elapse += newer->elapse;
  kept->packageSize += newer->packageSize;
  if (!kept->params.isDictionary()) kept->params = platform::Value::dictionary();
  auto& p = kept->params;
  p.set(kMergeUpdateTime, newer->eventTime);
  p.set(kMergeEventCount, numberOr0(p, kMergeEventCount) + 1);
  if (newer->isSuccess != 0) {
    p.set(kMergeTotalElapse, numberOr0(p, kMergeTotalElapse) + newer->elapse);
    p.set(kMergeTotalSize, numberOr0(p, kMergeTotalSize) + newer->packageSize);
  } else {
    p.set(kMergeFailCount, numberOr0(p, kMergeFailCount) + 1);
    p.set(kMergeFailElapse, numberOr0(p, kMergeFailElapse) + newer->elapse);
    p.set(kMergeFailSize, numberOr0(p, kMergeFailSize) + newer->packageSize);
  }
  const auto& reserved = reservedKeys();
  // Numbers are added up, other values keep what the first event had, and the reserved keys are
  // skipped because they were updated above. {n: 2, s: "x"} merged with {n: 3, s: "y", m: 4} gives
  // n 5, s "x" and m 4.
  for (const auto& [key, value] : newer->params.asDictionary()) {
    if (std::find(reserved.begin(), reserved.end(), key) != reserved.end()) continue;
    if (!value.isNumber()) continue;
    const platform::Value* old = p.asDictionary().find(key);
    p.set(key, old && old->isNumber() ? platform::Value(old->asDouble() + value.asDouble()) : value);
  }
  kept->eventValue = createEventResultFromParam(kept->params);
  return true;
}

// A record that is not an event has no name to merge by, which nullopt tells the queue.
std::optional<std::string> EventRecordMerger::eventNameOf(const AnalyticsPersistObject& record) const {
  const auto* event = dynamic_cast<const NSEventRecord*>(&record);
  if (!event) return std::nullopt;
  return event->eventName;
}

// The casts give null for a record of another type; the handler then logs and changes nothing. Its
// result is dropped, so the queue does not learn of a refusal.
void EventRecordMerger::mergeEvent(AnalyticsPersistObject& queued, const AnalyticsPersistObject& newer) {
  EventRecordHandler::getDefaultHandler()->mergeEvent(dynamic_cast<NSEventRecord*>(&queued),
                                                      dynamic_cast<const NSEventRecord*>(&newer));
}

void EventRecordMerger::initMergeEvent(AnalyticsPersistObject& record) {
  EventRecordHandler::getDefaultHandler()->initMergeEvent(dynamic_cast<NSEventRecord*>(&record));
}
