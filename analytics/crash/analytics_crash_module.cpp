/*
 * Turns lifecycle messages into stored launch summaries, crash capture and uploads. switchOn
 * restores the strategy, installs capture and arms two main-loop timers, and switchOff undoes the
 * capture and the timers. Start, resume and midnight each build a summary through newSummary, and
 * the number already waiting in the store decides whether it is queued or triggers an upload. The
 * armed and once-per-run flags are changed under moduleLock_, which must be recursive because some
 * methods take it and then call others that take it again.
 */
#include "analytics/crash/analytics_crash_module.hpp"

#include <ctime>

#include "analytics/ana_local_data_record_interface.hpp"
#include "analytics/ana_log.hpp"
#include "analytics/ana_model.hpp"
#include "analytics/ana_sqlite_persist_handler.hpp"
#include "analytics/crash/ana_user_info_upload_handler.hpp"
#include "analytics/crash/crash_capture.hpp"
#include "analytics/crash/crash_handler.hpp"
#include "analytics/crash/crash_images.hpp"
#include "analytics/crash/crash_reporter.hpp"
#include "analytics/net/ana_wire_settings.hpp"
#include "analytics/sdk/ana_module_strategy_handlers.hpp"
#include "analytics/sdk/ana_module_strategy_processers.hpp"
#include "analytics/strategy/ana_strategy_processer.hpp"
#include "analytics/sdk/analytics.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/run_loop.hpp"

namespace {

// Runs from both registerModule and the constructor, so registering the same type twice has to be
// harmless. Both types are stored as the same class and differ only in the type number.
void registerPersistTypes() {
  auto& types = AnalyticsPersistObjectRegister::sharedInstance();
  types.registPersisteObjectType<AnaSummaryInfo>(AnaPersistTypeSummaryInfo);
  types.registPersisteObjectType<AnaSummaryInfo>(AnaPersistTypeSummaryInfoOther);
}

}  // namespace

std::shared_ptr<AnalyticsCrashModule> AnalyticsCrashModule::sharedInstance() {
  static platform::NeverDestroyed<std::shared_ptr<AnalyticsCrashModule>> instance(
      std::make_shared<AnalyticsCrashModule>());
  return *instance;
}

void AnalyticsCrashModule::registerModule() {
  registerPersistTypes();
  // A crash of the last run makes the SDK ask for its strategy at once.
  Analytics::setLastCloseByCrashProvider([] { return CrashReporter::sharedInstance().isLastCloseByCrash(); });
  AnalyticsModuleRegistry::registModule(AnaModuleKeyCrash, [] { return sharedInstance(); });
}

AnalyticsCrashModule::AnalyticsCrashModule() : AnalyticsModuleBase(AnaModuleKeyCrash) {
  registerPersistTypes();
  AnaStrategyProcessFactory::sharedInstance().registProcesser(AnaCrashStrategyProcesser::sharedInstance());
  setUploadUrl(analyticsUploadURL());
  // The process-wide reporter keeps this raw pointer, which relies on the shared instance never
  // being destroyed. Passing a callback rather than the address lets a later change of upload URL
  // reach the reporter.
  CrashReporter::sharedInstance().setUploadUrlProvider([this] { return uploadUrl(); });
}

bool AnalyticsCrashModule::respondsTo(AnalyticsModuleMessage message) const {
  switch (message) {
    case AnalyticsModuleMessage::AppHmwStarted:
    case AnalyticsModuleMessage::AppHmwResumed:
    case AnalyticsModuleMessage::AppHmwEnterBack:
    case AnalyticsModuleMessage::UploadModuleHistoryData:
    case AnalyticsModuleMessage::QueryStrategy:
    case AnalyticsModuleMessage::CleanInvalidData:
    case AnalyticsModuleMessage::ModuleStrategyQueryKey:
      return true;
    default:
      return AnalyticsModuleBase::respondsTo(message);
  }
}

void AnalyticsCrashModule::switchOn() {
  fetchCrashStrategyFormDB();
  CrashReporter::sharedInstance().install(AnaModel::getDefualtAnaModel()->snapshot().vop);
  CrashHandler::sharedInstance().initStatistics();
  // Calling either init again leaves a single timer: the daily one is cancelled and set anew, the
  // 8-hour one keeps its running countdown.
  initDailySummaryInfoTimer();
  initNormalUploadTimer();
}

void AnalyticsCrashModule::switchOff() {
  CrashReporter::sharedInstance().uninstall();
  closeDailySummaryInfodTimer();
  closeNormalUploadTimer();
}

// Times are in milliseconds: a wall time of 1000.5 s with a delta of 3 s gives 1000500 + 3000 =
// 1003500. The persist type is left for the caller to change.
std::shared_ptr<AnaSummaryInfo> AnalyticsCrashModule::newSummary(int startType) const {
  const AnaModelFields model = AnaModel::getDefualtAnaModel()->snapshot();
  auto summary = std::make_shared<AnaSummaryInfo>();
  // The server time delta is whole seconds, server minus device, as the event records add it.
  const int64_t now = static_cast<int64_t>(platform::Clock::current()->wallTime() * 1000) + model.serverTimeDelta * 1000;
  summary->setTime(now);
  summary->startTime = now;
  summary->startType = startType;
  summary->vop = model.vop;
  summary->proc = model.executeable;
  return summary;
}

void AnalyticsCrashModule::appHmwStarted() {
  std::lock_guard lock(moduleLock_);
  auto summary = newSummary(1);
  if (!isEnabled()) {
    AnaLog::line("WARN: Crash record check: Crash module not open");
    // With neither a local store nor a server sync, the off state is not yet taken as the server's
    // decision. The summary is then kept under the other type, which cleanInvalidData deletes if
    // the module is still off when it runs.
    const auto sdk = Analytics::getDefualtAnalytics();
    if (sdk->hasLocalDB() || sdk->hasSyncServer()) {
      AnaLog::line("WARN: server startegy closed Crash module, will not save");
      return;
    }
    summary->setType(AnaPersistTypeSummaryInfoOther);
  }
  platform::Error error;
  AnaSqlitePersistHandler::getDefaultHandler()->saveObject(*summary, &error);
}

void AnalyticsCrashModule::creatSummaryInfoAndCheckUpload(int startType) {
  std::lock_guard lock(moduleLock_);
  auto summary = newSummary(startType);
  platform::Error error;
  const auto store = AnaSqlitePersistHandler::getDefaultHandler();
  const int waiting = store->getObjectCountOfTypes({AnaPersistTypeSummaryInfo, AnaPersistTypeSummaryInfoOther}, &error);
  // With 8 waiting, the new summary becomes the ninth and goes through the queue. With 9 waiting
  // it is the tenth, which fills one upload of kMaxSummaries.
  if (waiting < 9) {
    AnaLocalDataRecordInterface::sharedInstance().saveObject(summary);
    return;
  }
  // Nine or more wait: straight into the store, and the user-info upload takes them.
  if (store->saveObject(*summary, &error)) AnaUserInfoUploadHandler::sharedInstance()->startUserInfoUpload();
}

void AnalyticsCrashModule::initNormalUploadTimer() {
  std::lock_guard lock(moduleLock_);
  if (normalUploadArmed_) return;
  normalUploadArmed_ = true;
  armNormalUpload();
}

// The caller holds moduleLock_. The delay fires once, so the callback arms the next round itself.
// The flag's address serves as target so that cancelling this timer leaves the daily one, whose
// target is this, alone.
void AnalyticsCrashModule::armNormalUpload() {
  const std::weak_ptr<AnalyticsCrashModule> weak = sharedInstance();
  platform::RunLoop::main().performAfterDelay(&normalUploadArmed_, kUserInfoUploadSeconds, [weak] {
    const auto module = weak.lock();
    if (!module) return;
    std::lock_guard lock(module->moduleLock_);
    // A callback already waiting for the lock can no longer be cancelled, so the flag tells it
    // that the timer was closed meanwhile.
    if (!module->normalUploadArmed_) return;
    module->checkUploadUserInfo();
    module->armNormalUpload();
  });
}

void AnalyticsCrashModule::closeNormalUploadTimer() {
  std::lock_guard lock(moduleLock_);
  if (!normalUploadArmed_) return;
  platform::RunLoop::main().cancelPerforms(&normalUploadArmed_);
  normalUploadArmed_ = false;
}

// True means an upload was started, not that it arrived. A failed count is treated like an empty
// store.
bool AnalyticsCrashModule::checkUploadUserInfo() {
  platform::Error error;
  const auto store = AnaSqlitePersistHandler::getDefaultHandler();
  const int waiting = store->getObjectCountOfTypes({AnaPersistTypeSummaryInfo, AnaPersistTypeSummaryInfoOther}, &error);
  if (error.code != 0 || waiting <= 0) return false;
  AnaUserInfoUploadHandler::sharedInstance()->startUserInfoUpload();
  return true;
}

double AnalyticsCrashModule::secondsToNextMidnight() {
  const time_t now = static_cast<time_t>(platform::Clock::current()->wallTime());
  tm local{};
  localtime_r(&now, &local);
  // mktime turns hour 24 into 00:00 of the next day, across month ends too: at 22:30:00 the result
  // is 5400 seconds on an ordinary day.
  local.tm_hour = 24;
  local.tm_min = 0;
  local.tm_sec = 0;
  // Lets mktime work out daylight saving for that midnight, so a day of 23 or 25 hours still comes
  // out right.
  local.tm_isdst = -1;
  const double seconds = std::difftime(std::mktime(&local), now);
  // A failed mktime gives -1 and a negative difference; the one-day fallback keeps the timer from
  // firing in a tight loop.
  return seconds > 0 ? seconds : 24 * 3600;
}

void AnalyticsCrashModule::initDailySummaryInfoTimer() {
  std::lock_guard lock(moduleLock_);
  // Must come before the flag is set, since closing clears it. This also takes moduleLock_ a
  // second time.
  closeDailySummaryInfodTimer();
  dailyArmed_ = true;
  const std::weak_ptr<AnalyticsCrashModule> weak = sharedInstance();
  platform::RunLoop::main().performAfterDelay(this, secondsToNextMidnight(), [weak] {
    const auto module = weak.lock();
    // When the module is off the chain ends here without re-arming; the next switchOn starts it
    // again.
    if (!module || !module->isEnabled()) return;
    module->creatSummaryInfoAndCheckUpload(3);
    // The delay is computed afresh each day, so clock changes do not shift the timer away from
    // midnight.
    module->initDailySummaryInfoTimer();
  });
}

void AnalyticsCrashModule::closeDailySummaryInfodTimer() {
  std::lock_guard lock(moduleLock_);
  if (!dailyArmed_) return;
  platform::RunLoop::main().cancelPerforms(this);
  dailyArmed_ = false;
}

// Only the two once-per-run flags are reset; armed timers and their flags stay as they are.
void AnalyticsCrashModule::resetForTesting() {
  std::lock_guard lock(moduleLock_);
  resumed_ = false;
  userInfoSent_ = false;
}

void AnalyticsCrashModule::appHmwResumed() {
  {
    std::lock_guard lock(moduleLock_);
    // The launch already has its summary.
    if (!resumed_) {
      // The first resume is used up even while the module is off, because isEnabled is checked
      // only afterwards.
      resumed_ = true;
      return;
    }
  }
  if (!isEnabled()) return;
  creatSummaryInfoAndCheckUpload(2);
  refreshCaptureState();
}

void AnalyticsCrashModule::appHmwEnterBack() {
  // The background time and the foreground total just changed: a crash in the background
  // reports them, not those of the last return.
  refreshCaptureState();
}

void AnalyticsCrashModule::refreshCaptureState() {
  // What the handler cannot find out itself: libraries loaded since, and the header's changing
  // values.
  if (!CrashReporter::sharedInstance().isInstalled()) return;
  CrashImages::refresh();
  CrashReporter::sharedInstance().refreshCrashContext();
}

bool AnalyticsCrashModule::uploadModuleHistoryData() {
  // Checked before the flag is touched, so a call while off does not use up the run's first
  // upload.
  if (!isEnabled()) return false;
  bool firstUpload = false;
  {
    std::lock_guard lock(moduleLock_);
    // Reading and setting under one lock lets only one of several concurrent callers start the
    // upload. A failure does not clear the flag; later attempts come from the timer or the waiting
    // count.
    firstUpload = !userInfoSent_;
    userInfoSent_ = true;
  }
  // After a strategy reply: the server time delta it set reaches the log's header.
  refreshCaptureState();
  // No count is checked here, unlike in checkUploadUserInfo, so this upload starts even when no
  // summaries wait.
  if (firstUpload) AnaUserInfoUploadHandler::sharedInstance()->startUserInfoUpload();
  // Waiting crash reports go first; the strategy is asked for here only when there are none.
  if (CrashHandler::sharedInstance().expExist()) {
    CrashReporter::sharedInstance().uploadCrashes(nullptr);
  } else if (needStrategy()) {
    queryStrategy();
  }
  return true;
}

bool AnalyticsCrashModule::queryStrategy() {
  AnaCrashStrategyHandler::sharedInstance()->startStrategyQuery();
  return true;
}

bool AnalyticsCrashModule::cleanInvalidData() {
  // While the module is on, summaries of the other type are kept for upload, and having nothing to
  // delete counts as success.
  if (isEnabled()) return true;
  platform::Error error;
  return AnaSqlitePersistHandler::getDefaultHandler()->deleteObjectsByType(AnaPersistTypeSummaryInfoOther, &error);
}

bool AnalyticsCrashModule::needStrategy() const {
  // The base class name is needed because this overload hides the base one that takes the flag.
  return AnalyticsModuleBase::needStrategy(AnaCrashStrategyProcesser::sharedInstance()->strategy() != nullptr);
}

bool AnalyticsCrashModule::fetchCrashStrategyFormDB() {
  // Restores only when no strategy is in memory, so a stored copy cannot replace one already held.
  // The result is true even if nothing was restored.
  if (!AnaCrashStrategyProcesser::sharedInstance()->strategy()) AnaCrashStrategyProcesser::sharedInstance()->restoreFromStore();
  return true;
}
