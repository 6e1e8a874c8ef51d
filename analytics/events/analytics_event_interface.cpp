// The facade's event calls: each chooses the handler's variant by whether the event module runs
// and whether any strategy is known yet.
#include "analytics/ana_log.hpp"
#include "analytics/events/ana_real_time_event_handler.hpp"
#include "analytics/events/ana_real_time_event_uploader.hpp"
#include "analytics/events/analytics_event_module.hpp"
#include "analytics/events/event_record_handler.hpp"
#include "analytics/sdk/analytics.hpp"
#include "analytics/sdk/analytics_interface.hpp"
#include "analytics/upload/ana_mix_data_uploader.hpp"

namespace {

using Variant = bool (EventRecordHandler::*)(const std::string&, bool, int32_t, int32_t, const platform::Value&);

// Three outcomes, tested in order. With the event module running, whileOn records. With it missing
// or off and neither a local database nor a server sync known, beforeStrategy records, as no
// strategy has closed the module so far. Otherwise the module counts as closed, and the event is
// dropped with false.
bool record(Variant whileOn, Variant beforeStrategy, const std::string& name, bool ok, int32_t elapse, int32_t size,
            const platform::Value& params) {
  const auto sdk = Analytics::getDefualtAnalytics();
  const auto module = sdk->getModuleByKey(AnaModuleKeyEvent);
  const auto handler = EventRecordHandler::getDefaultHandler();
  if (module && module->isEnabled()) return (handler.get()->*whileOn)(name, ok, elapse, size, params);
  if (!sdk->hasLocalDB() && !sdk->hasSyncServer()) {
    return (handler.get()->*beforeStrategy)(name, ok, elapse, size, params);
  }
  AnaLog::line("WARN: server startegy closed event module, will not save");
  return false;
}

}  // namespace

bool AnalyticsInterface::onUserAction(const std::string& name, bool ok, int32_t elapse, int32_t size,
                                      const platform::Value& params) {
  return record(&EventRecordHandler::recordUserEvent, &EventRecordHandler::recordTempUserEvent, name, ok, elapse, size,
                params);
}

// Prompt upload exists only in the running variant; before a strategy is known the event is
// recorded just as onUserAction would.
bool AnalyticsInterface::onDirectUserAction(const std::string& name, bool ok, int32_t elapse, int32_t size,
                                            const platform::Value& params) {
  return record(&EventRecordHandler::recordUserEventAndUpload, &EventRecordHandler::recordTempUserEvent, name, ok,
                elapse, size, params);
}

bool AnalyticsInterface::onMergeUserAction(const std::string& name, bool ok, int32_t elapse, int32_t size,
                                           const platform::Value& params) {
  return record(&EventRecordHandler::recordAndMergeUserEvent, &EventRecordHandler::recordAndMergeTempUserEvent, name,
                ok, elapse, size, params);
}

// Merging applies in both states, but the upload part does not: before a strategy is known this
// equals onMergeUserAction.
bool AnalyticsInterface::onMergeRealTimeUserAction(const std::string& name, bool ok, int32_t elapse, int32_t size,
                                                   const platform::Value& params) {
  return record(&EventRecordHandler::recordAndMergeUserEventAndUpload,
                &EventRecordHandler::recordAndMergeTempUserEvent, name, ok, elapse, size, params);
}

// Fixed event names with a fixed route: login, uploadpicture and writeblog go the prompt way,
// while start, write, refresh and render below take the plain one.
bool AnalyticsInterface::onLogin(bool ok, int32_t elapse, int32_t size, const platform::Value& params) {
  return onDirectUserAction("login", ok, elapse, size, params);
}
bool AnalyticsInterface::onUploadPicture(bool ok, int32_t elapse, int32_t size, const platform::Value& params) {
  return onDirectUserAction("uploadpicture", ok, elapse, size, params);
}
bool AnalyticsInterface::onWriteBlog(bool ok, int32_t elapse, int32_t size, const platform::Value& params) {
  return onDirectUserAction("writeblog", ok, elapse, size, params);
}
bool AnalyticsInterface::onStart(bool ok, int32_t elapse, int32_t size, const platform::Value& params) {
  return onUserAction("start", ok, elapse, size, params);
}
bool AnalyticsInterface::onWrite(bool ok, int32_t elapse, int32_t size, const platform::Value& params) {
  return onUserAction("write", ok, elapse, size, params);
}
bool AnalyticsInterface::onRefresh(bool ok, int32_t elapse, int32_t size, const platform::Value& params) {
  return onUserAction("refresh", ok, elapse, size, params);
}
bool AnalyticsInterface::onRender(bool ok, int32_t elapse, int32_t size, const platform::Value& params) {
  return onUserAction("render", ok, elapse, size, params);
}

// The handler keeps the host's count within 5 to 50; true is returned whatever the number, so it
// does not say that the value was taken.
bool AnalyticsInterface::setRealTimeEventUploaMaxCount(int count) {
  AnaRealTimeEventHandler::sharedInstance()->setUserRealEventCount(count);
  return true;
}

bool AnalyticsInterface::setRealTimeEventUploadDuration(int minutes) {
  // Minutes become seconds here: 1 to 10 gives 60 to 600, which fits the handler's range. For 0 or
  // 11 the earlier setting stays and the result is still true.
  if (minutes >= 1 && minutes <= 10) AnaRealTimeEventHandler::sharedInstance()->setUserRealEventDuratio(minutes * 60);
  return true;
}

bool AnalyticsInterface::setUserRealEventDurationSecond(int seconds) {
  AnaRealTimeEventHandler::sharedInstance()->setUserRealEventDuratio(seconds);
  // Only a warning, given after the value was passed on: 30 reaches the handler and is logged, 60
  // is not logged.
  if (seconds < 60) {
    AnaLog::line("WARN: You Set RealTime upload duration to " + std::to_string(seconds) +
                 " seconds, it will make more network operations and take more system resources, if you use RealTime "
                 "Event Upload Frequently, it is not recommanded");
  }
  return true;
}

// Needs the event module registered and enabled, since the flag lives on that object and is not
// kept for later. recordAppLaunchEvent reads it, so the call counts only for launch events
// recorded after it.
bool AnalyticsInterface::setImmeidateUploadStartEvent(bool immediate) {
  const auto module = Analytics::getDefualtAnalytics()->getModuleByKey(AnaModuleKeyEvent);
  const auto events = std::dynamic_pointer_cast<AnalyticsEventModule>(module);
  if (!events || !events->isEnabled()) return false;
  events->setAppLuachEventUplaodImmediate(immediate);
  return true;
}

// Null unless the work type is 1, the mode in which the host posts the bytes; callers must check
// before use.
std::shared_ptr<AnaUploader> AnalyticsInterface::getMixDataUploader() {
  return requireWorkType(1) ? AnaMixDataUploader::sharedInstance() : nullptr;
}

std::shared_ptr<AnaUploader> AnalyticsInterface::getRealTimeEventDataUploader() {
  return requireWorkType(1) ? AnaRealTimeEventUploader::sharedInstance() : nullptr;
}

// The notifier is passed weakly: the host must own it, or signals stop when its last owner lets
// go.
bool AnalyticsInterface::registMixDataUploadNotifier(std::weak_ptr<AnaUplaodNotifier> notifier) {
  if (!requireWorkType(1)) return false;
  AnaMixDataUploader::sharedInstance()->setMaxSizeDataListener(std::move(notifier));
  return true;
}

bool AnalyticsInterface::registRealTimeEventDataUploadNotifier(std::weak_ptr<AnaUplaodNotifier> notifier) {
  if (!requireWorkType(1)) return false;
  // Takes the listener's place from the buffer itself, which switchOn names for work type 1 and
  // which would send the events to the record queue.
  AnaRealTimeEventHandler::sharedInstance()->setMaxSizeDataListener(std::move(notifier));
  return true;
}
