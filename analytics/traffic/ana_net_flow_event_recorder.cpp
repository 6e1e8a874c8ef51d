/*
 * Adds each network exchange to running totals for its network kind and writes them as one event
 * record per kind. AnaNetFlowRecorder calls in as the source once enable has registered this
 * object as its listener. Each exchange first checks that the stored record still exists, then
 * computes the new totals, rebuilds the event and updates the store under the fixed id. Passing
 * the day's budget takes a separate route straight to the event handler and touches no totals.
 */
#include "analytics/traffic/ana_net_flow_event_recorder.hpp"

#include <algorithm>
#include <climits>
#include <cmath>

#include "analytics/ana_log.hpp"
#include "analytics/ana_model.hpp"
#include "analytics/ana_sqlite_persist_handler.hpp"
#include "analytics/events/analytics_event_module.hpp"
#include "analytics/events/event_record_handler.hpp"
#include "analytics/events/ns_event_record.hpp"
#include "analytics/traffic/ana_net_flow_recorder.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/never_destroyed.hpp"

namespace {

struct Shared {
  std::mutex mutex;
  std::shared_ptr<AnaNetFlowEventRecorder> instance;
};

Shared& shared() {
  static platform::NeverDestroyed<Shared> instance;
  return *instance;
}

int32_t saturatedSum(int32_t counter, long amount) {
  // Summed in 64 bits and capped, with a negative amount counted as 0: 2147483000 plus 1000 gives
  // 2147483647, not a negative number.
  const long long sum = static_cast<long long>(counter) + std::max(0L, amount);
  return static_cast<int32_t>(std::min<long long>(sum, INT32_MAX));
}

bool eventModuleOn() { return AnalyticsEventModule::sharedInstance()->isEnabled(); }

}  // namespace

std::shared_ptr<AnaNetFlowEventRecorder> AnaNetFlowEventRecorder::sharedInstance() {
  std::lock_guard lock(shared().mutex);
  if (!shared().instance) shared().instance = std::make_shared<AnaNetFlowEventRecorder>();
  return shared().instance;
}

void AnaNetFlowEventRecorder::resetForTesting() {
  std::lock_guard lock(shared().mutex);
  shared().instance.reset();
}

bool AnaNetFlowEventRecorder::enable(bool enabled) {
  {
    std::lock_guard lock(lock_);
    enabled_ = enabled;
  }
  // Registration is what starts and stops the reports; enabled_ is only remembered for enabled().
  // shared_from_this needs the object to be owned by a shared_ptr, as sharedInstance provides.
  AnaNetFlowRecorder::sharedInstance()->setOtherNotifier(enabled ? shared_from_this() : nullptr);
  return true;
}

bool AnaNetFlowEventRecorder::enabled() const {
  std::lock_guard lock(lock_);
  return enabled_;
}

bool AnaNetFlowEventRecorder::clean(bool isWiFi) {
  std::lock_guard lock(lock_);
  // Drops the totals, start time and event object in memory; the stored record is not touched.
  kind(isWiFi) = Kind();
  return true;
}

bool AnaNetFlowEventRecorder::checkNetFlowEvent(bool isWiFi) {
  std::lock_guard lock(lock_);
  const auto store = AnaSqlitePersistHandler::getDefaultHandler();
  platform::Error error;
  const auto found = store ? store->getObjectById(isWiFi ? kWiFiEventId : kCellularEventId, &error) : nullptr;
  if (found) return true;
  // A missing store or a failed lookup does not prove the record is gone, so the totals are kept.
  if (!store || error.code != 0 || !error.description.empty()) return false;
  kind(isWiFi) = Kind();
  return false;
}

void AnaNetFlowEventRecorder::onNetFlowHappened(const std::string&, const std::string&, long, bool isWiFi,
                                                long upFlowBytes, long downFlowBytes, double reqTime) {
  // Must come before the lock below, because it takes lock_ itself and std::mutex is not
  // recursive. It also runs while the event module is off, so totals of a record already taken are
  // still dropped.
  checkNetFlowEvent(isWiFi);
  if (!eventModuleOn()) return;
  const AnaModelFields model = AnaModel::getDefualtAnaModel()->snapshot();
  // A request time of 0 means none was given, so the current time is used.
  double time = reqTime != 0 ? reqTime : platform::Clock::current()->wallTime();
  if (model.gotServerTime) time += static_cast<double>(model.serverTimeDelta);

  std::lock_guard lock(lock_);
  Kind& k = kind(isWiFi);
  // Set by the first exchange after a reset only. Whole seconds become milliseconds: 1700.9 is
  // stored as 1700000.
  if (k.startTime == 0) k.startTime = static_cast<int64_t>(std::trunc(time)) * 1000;
  const int32_t up = saturatedSum(k.upFlow, upFlowBytes);
  const int32_t down = saturatedSum(k.downFlow, downFlowBytes);
  const int32_t count = saturatedSum(k.count, 1);
  platform::Value params = platform::Value::dictionary();
  params.set("upconsumed", static_cast<int64_t>(up));
  params.set("timescounted", static_cast<int64_t>(count));
  params.set("starttime", k.startTime);
  // The event object is reused with its fixed id, so later updates replace one record rather than
  // adding more.
  if (!k.event) {
    k.event = std::make_shared<NSEventRecord>();
    k.event->setId(isWiFi ? kWiFiEventId : kCellularEventId);
  }
  EventRecordHandler::getDefaultHandler()->createRecordObject(
      *k.event, isWiFi ? "hmw_upload_wifi_consumed" : "hmw_upload_nowifi_consumed", true, 0, down, params);
  platform::Error error;
  const auto store = AnaSqlitePersistHandler::getDefaultHandler();
  if (!store || !store->updateObject(*k.event, &error)) {
    AnaLog::line("ERROR: update net flow event failed " + error.description);
  }
  k.upFlow = up;
  k.downFlow = down;
  k.count = count;
}

void AnaNetFlowEventRecorder::onDayNetFlowOverload(const std::string& day, int32_t counts, long upFlow, long downFlow) {
  if (!eventModuleOn()) return;
  platform::Value params = platform::Value::dictionary();
  params.set("day", day);
  params.set("downConsumed", static_cast<int64_t>(downFlow));
  params.set("counts", static_cast<int64_t>(counts));
  // The size here is the bytes sent, capped to 32 bits; the bytes received travel in the
  // parameters.
  EventRecordHandler::getDefaultHandler()->recordUserEventAndUpload(
      "hmw_upload_maxdayflow_reached", true, 0, static_cast<int32_t>(std::min<long>(upFlow, INT32_MAX)), params);
}
