/*
 * Runs the event side of the SDK: it chooses who empties the real-time buffer, records launch,
 * exit and usage events, and supplies stored records to the mixed upload. switchOn wires up the
 * listener, the uploader, the strategy query and two repeating timers; switchOff takes down the
 * module registrations and the timers. App state messages lead to events, whose route depends on
 * whether the module is enabled, closed by a strategy, or still without one. Timers and time marks
 * sit under moduleLock_, which nested calls take again and so must be recursive; the shared
 * instance and the hook have their own lock.
 */
#include "analytics/events/analytics_event_module.hpp"

#include <cinttypes>
#include <cmath>
#include <mutex>

#include "analytics/ana_local_data_record_interface.hpp"
#include "analytics/ana_log.hpp"
#include "analytics/ana_model.hpp"
#include "analytics/ana_network_util.hpp"
#include "analytics/ana_sqlite_persist_handler.hpp"
#include "analytics/analytics_operation_center.hpp"
#include "analytics/events/ana_real_time_event_handler.hpp"
#include "analytics/events/ana_real_time_event_uploader.hpp"
#include "analytics/events/event_record_handler.hpp"
#include "analytics/net/ana_protocol_data_register.hpp"
#include "analytics/sdk/ana_mix_strategy_query_handler.hpp"
#include "analytics/sdk/ana_module_strategy_handlers.hpp"
#include "analytics/sdk/analytics.hpp"
#include "analytics/strategy/ana_strategy_processer.hpp"
#include "analytics/strategy/ana_strategy_store.hpp"
#include "analytics/upload/ana_mix_data_uploader.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/dispatch_queue.hpp"
#include "platform/foundation/operation_queue.hpp"
#include "platform/foundation/run_loop.hpp"

namespace {

constexpr const char* kClosedByServer = "WARN: server startegy closed event module, will not save";

struct ModuleShared {
  std::mutex lock;
  std::shared_ptr<AnalyticsEventModule> instance;
  std::function<void()> switchOnHook;
};

ModuleShared& moduleShared() {
  static auto* state = new ModuleShared();
  return *state;
}

int64_t nowMilliseconds() { return static_cast<int64_t>(std::floor(platform::Clock::current()->wallTime() * 1000.0)); }

// The registrations made once per module: the strategy processer, the stored kinds, the bodies.
void registerKinds() {
  AnaStrategyProcessFactory::sharedInstance().registProcesser(AnaEventStrategyProcesser::sharedInstance());
  auto& persist = AnalyticsPersistObjectRegister::sharedInstance();
  persist.registPersisteObjectType<NSEventRecord>(AnaPersistTypeEventRecord);
  persist.registPersisteObjectType<AnaEventStrategy>(AnaPersistTypeEventStrategy);
  // Early records use the same class as ordinary ones, so a factory has to stamp the type;
  // otherwise a record created for the early kind would carry the class's default type.
  persist.registPersisteObjectType(
      [] {
        auto record = std::make_shared<NSEventRecord>();
        record->setType(AnaPersistTypeEarlyEventRecord);
        return record;
      },
      AnaPersistTypeEarlyEventRecord);
  auto& bodies = AnaProtocolDataRegister::sharedInstance();
  bodies.registRequestObjectType<NSEventRecordPackage>(1);
  bodies.registResponseObjectType<AnaEventStrategy>(301);
}

}  // namespace

// Registration goes with creation, under the lock, so no caller gets a module whose kinds are not
// yet registered. registerKinds must therefore not call back into sharedInstance: this mutex is
// not recursive.
std::shared_ptr<AnalyticsEventModule> AnalyticsEventModule::sharedInstance() {
  std::lock_guard lock(moduleShared().lock);
  if (!moduleShared().instance) {
    moduleShared().instance = std::make_shared<AnalyticsEventModule>();
    registerKinds();
    AnaEventStrategyProcesser::sharedInstance()->setTarget(moduleShared().instance);
  }
  return moduleShared().instance;
}

void AnalyticsEventModule::registerWithSDK() {
  AnalyticsModuleRegistry::registModule(AnaModuleKeyEvent, [] { return sharedInstance(); });
  // The mixed uploader hears of every batch the record queue stores.
  AnaLocalDataRecordInterface::sharedInstance().setPersistListener(AnaMixDataUploader::sharedInstance());
  AnaLocalDataRecordInterfaceWithEventMerge::sharedInstance().setPersistListener(AnaMixDataUploader::sharedInstance());
}

void AnalyticsEventModule::setSwitchOnHook(std::function<void()> hook) {
  std::lock_guard lock(moduleShared().lock);
  moduleShared().switchOnHook = std::move(hook);
}

void AnalyticsEventModule::resetForTesting() {
  std::shared_ptr<AnalyticsEventModule> old;
  {
    std::lock_guard lock(moduleShared().lock);
    old.swap(moduleShared().instance);
  }
  if (old) {
    old->stopAppUsageTask();
    old->stopRefreshNetInfoTimer();
    // Cancels the delayed launch event, which appHmwStarted scheduled under this same pointer.
    platform::RunLoop::main().cancelPerforms(old.get());
  }
  AnaRealTimeEventHandler::resetForTesting();
  AnaRealTimeEventUploader::resetForTesting();
  AnaMixDataUploader::resetForTesting();
}

AnalyticsEventModule::AnalyticsEventModule() : AnalyticsModuleBase(AnaModuleKeyEvent) {}

AnalyticsEventModule::~AnalyticsEventModule() {
  if (usageTimer_) usageTimer_->invalidate();
  if (netInfoTimer_) netInfoTimer_->invalidate();
}

bool AnalyticsEventModule::respondsTo(AnalyticsModuleMessage message) const {
  switch (message) {
    case AnalyticsModuleMessage::AppHmwStarted:
    case AnalyticsModuleMessage::AppHmwResumed:
    case AnalyticsModuleMessage::AppHmwEnterBack:
    case AnalyticsModuleMessage::UploadModuleHistoryData:
    case AnalyticsModuleMessage::QueryStrategy:
    case AnalyticsModuleMessage::CleanInvalidData:
    case AnalyticsModuleMessage::GetModuleUploadPersistTypes:
    case AnalyticsModuleMessage::GetModuleUploadPackage:
      return true;
    case AnalyticsModuleMessage::ExecuteFunction:
      return false;
    default:
      return AnalyticsModuleBase::respondsTo(message);
  }
}

bool AnalyticsEventModule::noStrategyYet() {
  const auto sdk = Analytics::getDefualtAnalytics();
  return !sdk->hasLocalDB() && !sdk->hasSyncServer();
}

// Work type 0 lets the uploader send the buffer; in type 1 the buffer is its own listener and
// moves its events to the record queue unless the host puts a notifier there. The module must be
// owned by a shared_ptr, as shared_from_this is used.
void AnalyticsEventModule::switchOn() {
  const auto sdk = Analytics::getDefualtAnalytics();
  const auto realTime = AnaRealTimeEventHandler::sharedInstance();
  switch (sdk->workType()) {
    case 0:
      realTime->setMaxSizeDataListener(AnaRealTimeEventUploader::sharedInstance());
      break;
    case 1:
      realTime->setMaxSizeDataListener(realTime);
      break;
    default:
      AnaLog::line("ERROR: ANA_WORK_TYPE unkown，setMaxSizeDataListener failed");
      break;
  }
  std::function<void()> hook;
  {
    std::lock_guard lock(moduleShared().lock);
    hook = moduleShared().switchOnHook;
  }
  // Called on a copy after the lock is released, so the hook may itself call setSwitchOnHook or
  // sharedInstance.
  if (hook) hook();
  const auto self = shared_from_this();
  AnaMixDataUploader::sharedInstance()->registMixUploadModule(AnaModuleKeyEvent, self);
  AnaMixStrategyQueryHandler::sharedInstance()->registModule(self);
  fetchEventStrategyFormDB();
  startAppUsageReportTask();
  onAsynRefreshNetInfoCallBack();
  startRefreshNetfnfoTimer();
}

void AnalyticsEventModule::switchOff() {
  AnaMixDataUploader::sharedInstance()->removeRegistUploadModule(AnaModuleKeyEvent);
  AnaMixStrategyQueryHandler::sharedInstance()->removeModule(shared_from_this());
  stopAppUsageTask();
  stopRefreshNetInfoTimer();
}

void AnalyticsEventModule::appHmwStarted() {
  std::lock_guard lock(moduleLock_);
  // Only weak pointers travel through the hops, so a pending launch event does not keep the module
  // alive; a hop that finds it gone does nothing.
  std::weak_ptr<AnalyticsEventModule> weak = shared_from_this();
  // The delay runs on the main loop's clock; the event is recorded on a background queue.
  platform::RunLoop::main().perform([weak] {
    const auto self = weak.lock();
    if (!self) return;
    platform::RunLoop::main().performAfterDelay(self.get(), kLaunchEventDelaySeconds, [weak] {
      platform::globalQueue().async([weak] {
        if (const auto module = weak.lock()) module->recordAppLaunchEvent();
      });
    });
  });
}

// lastSwitchTime_ is also set on entering the background, so the difference is normally the time
// spent there. A gap of exactly kRelaunchAfterMilliseconds gives no new launch event; one
// millisecond more does.
void AnalyticsEventModule::appHmwResumed() {
  std::lock_guard lock(moduleLock_);
  const int64_t previous = lastSwitchTime_;
  lastSwitchTime_ = nowMilliseconds();
  // The first resume belongs to the start itself, whose launch event appHmwStarted schedules;
  // counting it here could record two.
  if (!firstResumePassed_) {
    firstResumePassed_ = true;
    return;
  }
  if (lastSwitchTime_ - previous > kRelaunchAfterMilliseconds) {
    recordAppLaunchEvent();
  } else {
    AnaLog::line("WARN: last use time duartion less than 1miniture ,will not create launch event");
  }
}

void AnalyticsEventModule::appHmwEnterBack() {
  {
    std::lock_guard lock(moduleLock_);
    lastSwitchTime_ = nowMilliseconds();
    const auto handler = EventRecordHandler::getDefaultHandler();
    if (isEnabled()) {
      handler->recordUserEventAndUpload("hmw_appexited", true, 0, 0, platform::Value());
    } else if (noStrategyYet()) {
      handler->recordTempUserEvent("hmw_appexited", true, 0, 0, platform::Value());
    } else {
      AnaLog::line(kClosedByServer);
    }
  }
  // Comes after the exit event, so that it is stored too if it still waits in the buffer, and runs
  // outside moduleLock_.
  AnaRealTimeEventHandler::sharedInstance()->flushObjectsToDB();
}

// Parameters are built before the flags are cleared: if isnew is set, this launch carries Y in A21
// and the next one N. The early route leaves the flags alone, so the first launch recorded with
// the module open still reports Y. True on the open route means handed over, whatever the handler
// returned.
bool AnalyticsEventModule::recordAppLaunchEvent() {
  std::lock_guard lock(moduleLock_);
  const auto handler = EventRecordHandler::getDefaultHandler();
  if (isEnabled()) {
    const platform::Value params = createAppLaunchEventParam();
    if (launchImmediate_) {
      handler->recordUserEventAndImmediateUpload("hmw_applaunched", true, 0, 0, params);
    } else {
      handler->recordUserEventAndUpload("hmw_applaunched", true, 0, 0, params);
    }
    AnaModel::getDefualtAnaModel()->update([](AnaModelFields& f) {
      f.isnew = false;
      f.isNewWithVer = false;
    });
    return true;
  }
  AnaLog::line("WARN: event record check: event module not open");
  // Without a strategy the launch is kept as an early record only if recordBeforStrategy allows
  // it, and without parameters.
  if (noStrategyYet()) {
    if (Analytics::getDefualtAnalytics()->recordBeforStrategy()) {
      return handler->recordTempUserEvent("hmw_applaunched", true, 0, 0, platform::Value());
    }
    return false;
  }
  AnaLog::line(kClosedByServer);
  return false;
}

platform::Value AnalyticsEventModule::createAppLaunchEventParam() {
  const auto model = AnaModel::getDefualtAnaModel();
  // The snapshot is taken again after this, since the one tested here predates the collected
  // values.
  if (!model->snapshot().collectDataInited) model->initCollectData();
  // No advertising identifier exists on this platform, so the model keeps none.
  const AnaModelFields f = model->snapshot();
  platform::Value params = platform::Value::dictionary();
  // Leaves out empty strings as well as missing values; A11 and A12 below are left out only when
  // missing.
  const auto nonEmpty = [&](const char* key, const std::optional<std::string>& value) {
    if (value && !value->empty()) params.set(key, *value);
  };
  nonEmpty("A4", f.imsi);
  nonEmpty("A6", f.macadd);
  nonEmpty("A20", f.wifiMac);
  if (f.country) params.set("A11", *f.country);
  if (f.language) params.set("A12", *f.language);
  params.set("A14", f.romSize);
  params.set("A21", f.isnew ? "Y" : "N");
  params.set("A45", f.isNewWithVer ? "Y" : "N");
  return params;
}

void AnalyticsEventModule::startAppUsageReportTask() {
  std::lock_guard lock(moduleLock_);
  if (usageTimer_) return;
  // Set right away, even if the timer is created later on the main thread, so the first report
  // covers the time from this call.
  usageMark_ = nowMilliseconds();
  std::weak_ptr<AnalyticsEventModule> weak = shared_from_this();
  // The timer belongs to the main run loop.
  const auto schedule = [weak] {
    const auto self = weak.lock();
    if (!self) return;
    std::lock_guard inner(self->moduleLock_);
    // Checked again because the module may have been switched off, or another timer made, before
    // the main thread got here.
    if (self->usageTimer_ || !self->isEnabled()) return;
    self->usageTimer_ = platform::Timer::scheduledTimer(kUsageReportSeconds, true, [weak](platform::Timer&) {
      if (const auto module = weak.lock()) module->reportAppUsageEvent();
    });
  };
  if (platform::RunLoop::isMainThread()) {
    schedule();
  } else {
    // Must not wait for the main thread: the block needs moduleLock_, which this thread still
    // holds.
    platform::performOnMainThread(schedule, false);
  }
}

void AnalyticsEventModule::stopAppUsageTask() {
  std::lock_guard lock(moduleLock_);
  if (usageTimer_) usageTimer_->invalidate();
  usageTimer_.reset();
  usageMark_ = 0;
}

int64_t AnalyticsEventModule::usageMarkForTesting() const {
  std::lock_guard lock(moduleLock_);
  return usageMark_;
}

bool AnalyticsEventModule::reportAppUsageEvent() {
  int64_t previousMark = 0;
  int64_t now = 0;
  {
    std::lock_guard lock(moduleLock_);
    if (!isEnabled()) return false;
    now = nowMilliseconds();
    // Reading and moving the mark in one locked step makes reports join up: while the timer keeps
    // running, A43 equals the A44 of the report before it.
    previousMark = usageMark_;
    usageMark_ = now;
  }
  const AnaModelFields f = AnaModel::getDefualtAnaModel()->snapshot();
  // Time since the model's last record is added to both totals. With lastRecordTime 1000, now
  // 4000, appUseTime 5000 and appAvaTime 7000, d is 3000, A41 is 8000 and A42 is 10000. No last
  // record, or one later than now after a clock change, gives d 0.
  const int64_t d = f.lastRecordTime > 0 && now > f.lastRecordTime ? now - f.lastRecordTime : 0;
  platform::Value params = platform::Value::dictionary();
  params.set("A41", std::to_string(d + f.appUseTime));
  params.set("A42", std::to_string(d + f.appAvaTime));
  params.set("A43", std::to_string(previousMark));
  params.set("A44", std::to_string(now));
  EventRecordHandler::getDefaultHandler()->recordUserEventAndUpload("hmw_useInfoEvent", true, 0, 0, params);
  return true;
}

void AnalyticsEventModule::startRefreshNetfnfoTimer() {
  if (platform::RunLoop::isMainThread()) {
    initTimer();
    return;
  }
  std::weak_ptr<AnalyticsEventModule> weak = shared_from_this();
  platform::performOnMainThread(
      [weak] {
        if (const auto self = weak.lock()) self->initTimer();
      },
      false);
}

void AnalyticsEventModule::initTimer() {
  std::lock_guard lock(moduleLock_);
  if (netInfoTimer_ || !isEnabled()) return;
  std::weak_ptr<AnalyticsEventModule> weak = shared_from_this();
  netInfoTimer_ = platform::Timer::scheduledTimer(kNetInfoRefreshSeconds, true, [weak](platform::Timer&) {
    if (const auto self = weak.lock()) self->onAsynRefreshNetInfoCallBack();
  });
}

void AnalyticsEventModule::stopRefreshNetInfoTimer() {
  std::lock_guard lock(moduleLock_);
  if (netInfoTimer_) netInfoTimer_->invalidate();
  netInfoTimer_.reset();
}

void AnalyticsEventModule::onAsynRefreshNetInfoCallBack() {
  std::lock_guard lock(moduleLock_);
  auto& center = AnalyticsOperationCenter::sharedInstance();
  // One refresh at a time: the count and the add share the lock, so two callers here cannot both
  // see zero and queue two.
  if (center.getRefreshNetinfoOperationCount() > 0) return;
  center.addRefreshNetinfoThreadOperation(platform::BlockOperation::create([](platform::Operation&) {
    const auto apn = AnaNetworkUtil::getAPN();
    AnaModel::getDefualtAnaModel()->update([&](AnaModelFields& f) { f.apn = apn; });
  }));
}

void AnalyticsEventModule::setAppLuachEventUplaodImmediate(bool immediate) { launchImmediate_ = immediate; }

// A due upload comes first, and a strategy is asked for only when none is due: through the shared
// mixed query if that covers this module, else by its own request.
bool AnalyticsEventModule::uploadModuleHistoryData() {
  if (!isEnabled()) return false;
  const auto uploader = AnaMixDataUploader::sharedInstance();
  if (uploader->checkOnstartUploadWithStrategy()) {
    uploader->doUpload();
  } else if (needStrategy()) {
    const auto mix = AnaMixStrategyQueryHandler::sharedInstance();
    if (mix->supportMixStrategyQuery(AnaModuleKeyEvent)) {
      mix->executeQuery(AnaModuleKeyEvent);
    } else {
      queryStrategy();
    }
  }
  return true;
}

bool AnalyticsEventModule::queryStrategy() {
  AnaEventStrategyHandler::sharedInstance()->startStrategyQuery();
  return true;
}

bool AnalyticsEventModule::needStrategy() const {
  return AnalyticsModuleBase::needStrategy(AnaEventStrategyProcesser::sharedInstance()->strategy() != nullptr);
}

// A strategy already in memory wins, so a stored one cannot replace it. The result is true even
// when nothing was restored.
bool AnalyticsEventModule::fetchEventStrategyFormDB() {
  const auto processer = AnaEventStrategyProcesser::sharedInstance();
  if (processer->strategy()) return true;
  processer->restoreFromStore();
  return true;
}

// Only early records go, and only while the module is disabled; when enabled they can still be
// uploaded, so nothing is deleted and the result is true.
bool AnalyticsEventModule::cleanInvalidData() {
  std::lock_guard lock(moduleLock_);
  if (isEnabled()) return true;
  platform::Error error;
  return AnaSqlitePersistHandler::getDefaultHandler()->deleteObjectsByType(AnaPersistTypeEarlyEventRecord, &error);
}

// Early records are added only while recordBeforStrategy is on; a disabled module offers no types
// for upload.
std::vector<int> AnalyticsEventModule::getModuleUploadPersistTypes() const {
  if (!isEnabled()) return {};
  if (Analytics::getDefualtAnalytics()->recordBeforStrategy()) {
    return {AnaPersistTypeEventRecord, AnaPersistTypeEarlyEventRecord};
  }
  return {AnaPersistTypeEventRecord};
}

std::shared_ptr<AnaNSObjTransToVsxBufferProtocol> AnalyticsEventModule::getModuleUploadPackage(
    const AnalyticsPersistObjects& records) {
  if (records.empty()) return nullptr;
  auto package = std::make_shared<NSEventRecordPackage>();
  package->addPkgElements(records);
  return package;
}

void AnalyticsEventModule::setMaxPkgSize(int records) { AnaMixDataUploader::sharedInstance()->setMaxPkgSize(records); }

// Minutes, unlike the host's own setting in seconds; effectiveDurationSeconds in the handler
// decides which of the two counts.
void AnalyticsEventModule::setRealEventDuration(int minutes) {
  AnaRealTimeEventHandler::sharedInstance()->setRealEventDuration(minutes);
}

void AnalyticsEventModule::setRealEventMaxCount(int count) {
  AnaRealTimeEventHandler::sharedInstance()->setRealEventMaxCount(count);
}
