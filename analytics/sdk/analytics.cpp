/*
 * Runs the SDK from switch-on through foreground and background changes to process exit.
 * enableAnlytics records the start and queues runLocalService on the global queue, which restores
 * the stored strategy, wakes the modules and starts the strategy query. Application notifications
 * then drive appResumed and appEnterBackground. sequenceLock_ keeps those two and enableAnlytics
 * from overlapping and is taken before fields_, which guards single reads and writes. Modules are
 * called from a copy of the list with fields_ released, so they can use the getters.
 */
#include "analytics/sdk/analytics.hpp"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <thread>

#include "analytics/ana_bundle_util.hpp"
#include "analytics/ana_local_data_record_interface.hpp"
#include "analytics/ana_log.hpp"
#include "analytics/ana_model.hpp"
#include "analytics/ana_process_exit.hpp"
#include "analytics/analytics_operation_center.hpp"
#include "analytics/net/ana_net_work_handler_queue.hpp"
#include "analytics/ana_sqlite_persist_handler.hpp"
#include "analytics/net/ana_network_handler_base.hpp"
#include "analytics/net/ana_protocol_data_register.hpp"
#include "analytics/sdk/ana_common_strategy_processer.hpp"
#include "analytics/sdk/analytics_strategy_query_handler.hpp"
#include "analytics/strategy/ana_strategy_store.hpp"
#include "analytics/strategy/ns_mix_package.hpp"
#include "platform/foundation/application_notifications.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/dispatch_queue.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/run_loop.hpp"

namespace {

// Process-wide state kept outside the Analytics object, so the instance can be replaced while its
// mutex lives on.
struct DefaultState {
  std::mutex mutex;
  std::shared_ptr<Analytics> state;
  std::function<bool()> lastCloseByCrash;
  std::function<void()> netFlowRecorderStarter;
};

DefaultState& defaultState() {
  static platform::NeverDestroyed<DefaultState> instance;
  return *instance;
}

int64_t nowMilliseconds() { return static_cast<int64_t>(std::floor(platform::Clock::current()->wallTime() * 1000.0)); }

// The provider is copied out and called with the mutex released, because it may itself ask for the
// default instance, which takes the same mutex. Having no provider counts as no crash.
bool lastCloseByCrash() {
  std::function<bool()> provider;
  {
    std::lock_guard lock(defaultState().mutex);
    provider = defaultState().lastCloseByCrash;
  }
  return provider && provider();
}

const AnaStrategyStoreTexts& commonStrategyTexts() {
  // Never destroyed: background work may read it while the process exits.
  static const auto* texts = new AnaStrategyStoreTexts{"WARN: got 0 LocalStrategy record",
                                                       "ERROR: got more than one CommonStrategy record, now clean all",
                                                       "ERROR: delete CommonStrategy failed"};
  return *texts;
}

// The SDK's jobs on the global queue (the start-up, the background step), which the exit waits
// for; none starts once the exit has begun.
struct GlobalJobs {
  std::mutex mutex;
  std::condition_variable done;
  int running = 0;
  bool exiting = false;
};

GlobalJobs& globalJobs() {
  static platform::NeverDestroyed<GlobalJobs> instance;
  return *instance;
}

constexpr auto kExitWait = std::chrono::seconds(5);

// At exit: the global-queue jobs finish, every request ends its exchange, and the queues empty,
// each within a bound, so that no SDK thread is inside the store or the crypto library while the
// process tears them down.
void waitForWorkAtExit() {
  {
    std::unique_lock lock(globalJobs().mutex);
    // Set under the mutex that guards the count. A job is therefore either counted before this
    // point and waited for, or refused by runGlobalJob.
    globalJobs().exiting = true;
    globalJobs().done.wait_for(lock, kExitWait, [] { return globalJobs().running == 0; });
  }
  auto& requests = AnaNetWorkHandlerQueue::sharedInstance();
  requests.cancelAllOperations();
  requests.cancelRunningHandlers();
  // A fresh bound for the queues. Together the two waits last about 10 seconds at most, 5 for the
  // jobs and 5 here, so stuck work cannot hold the exit forever.
  const auto deadline = std::chrono::steady_clock::now() + kExitWait;
  while ((requests.operations().operationCount() > 0 ||
          AnalyticsOperationCenter::sharedInstance().opQueue().operationCount() > 0) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Runs `job` on the global queue as one of the jobs the exit waits for.
void runGlobalJob(std::function<void()> job) {
  {
    std::lock_guard lock(globalJobs().mutex);
    // The job is dropped without telling the caller, so enableAnlytics still answers true when
    // called this late.
    if (globalJobs().exiting) return;
    // Counted before the job is queued. If the job counted itself, an exit between queueing and
    // running would see 0 and not wait for it.
    ++globalJobs().running;
  }
  platform::globalQueue(platform::QueuePriority::Default).async([job = std::move(job)] {
    job();
    // The count falls after the job has returned, so the exit waits for its whole run.
    std::lock_guard lock(globalJobs().mutex);
    --globalJobs().running;
    globalJobs().done.notify_all();
  });
}

// The wire's algorithms and keys come from the strategy in force.
AnaTransportStrategy transportStrategy() {
  AnaTransportStrategy wire;
  const auto strategy = Analytics::getDefualtAnalytics()->localStrategy();
  // Without a strategy the wire keeps its default-constructed settings.
  if (!strategy) return wire;
  wire.zipAlg = strategy->zipAlg;
  wire.encAlg = strategy->encAlg;
  wire.encKey = strategy->encKey.value_or("");
  wire.encPubKey = strategy->encPubKey;
  return wire;
}

}  // namespace

std::shared_ptr<Analytics> Analytics::getDefualtAnalytics() {
  std::shared_ptr<Analytics> state;
  {
    std::lock_guard lock(defaultState().mutex);
    if (!defaultState().state) defaultState().state = std::make_shared<Analytics>();
    state = defaultState().state;
  }
  // Outside the state's lock: the handlers ask the provider under their own lock, and the
  // provider reads the state.
  static std::once_flag providerSet;
  // The provider looks up the default instance on each call, so setting it once is enough even
  // after resetForTesting has replaced the instance.
  std::call_once(providerSet, [] { AnalyticsNetwokHandler::setStrategyProvider(transportStrategy); });
  return state;
}

void Analytics::resetForTesting() {
  std::shared_ptr<Analytics> old;
  {
    std::lock_guard lock(defaultState().mutex);
    // Moved out so that the last reference, if this is it, is released after the mutex.
    old = std::move(defaultState().state);
    defaultState().lastCloseByCrash = nullptr;
  }
  // runLocalService queues its delayed query under the instance's address. It is cancelled here
  // while `old` still keeps that address from being reused.
  if (old) platform::RunLoop::main().cancelPerforms(old.get());
}

void Analytics::setLastCloseByCrashProvider(std::function<bool()> provider) {
  std::lock_guard lock(defaultState().mutex);
  defaultState().lastCloseByCrash = std::move(provider);
}

void Analytics::setNetFlowRecorderStarter(std::function<void()> starter) {
  std::lock_guard lock(defaultState().mutex);
  defaultState().netFlowRecorderStarter = std::move(starter);
}

// Starts on the default set, so there are settings to work with before a strategy is restored or
// fetched.
Analytics::Analytics() : localStrategy_(AnaLocalStrategy::getObjWithDefaultSet()) {}

bool Analytics::analyticsEnabled() const {
  std::lock_guard lock(fields_);
  return analyticsEnabled_;
}

std::shared_ptr<const AnaLocalStrategy> Analytics::localStrategy() const {
  std::lock_guard lock(fields_);
  return localStrategy_;
}

void Analytics::setLocalStrategy(std::shared_ptr<const AnaLocalStrategy> strategy) {
  // A null strategy is ignored and the one in force stays, so callers cannot clear it this way.
  if (!strategy) return;
  // Read before the move below, which leaves `strategy` empty.
  const int rows = strategy->dbMaxSize;
  {
    std::lock_guard lock(fields_);
    localStrategy_ = std::move(strategy);
  }
  AnaLocalDataRecordInterface::setDbMaxSize(rows);
}

// Returns a copy of the list, so callers can walk it without the lock while modules are being
// added.
std::vector<std::shared_ptr<AnalyticsModule>> Analytics::anaModules() const {
  std::lock_guard lock(fields_);
  return anaModules_;
}

// The list is not checked for duplicates: a module added twice gets each message twice, and
// getModuleByKey answers the first one with a matching key.
void Analytics::addModule(std::shared_ptr<AnalyticsModule> module) {
  if (!module) return;
  std::lock_guard lock(fields_);
  anaModules_.push_back(std::move(module));
}

std::shared_ptr<AnaUploadConformer> Analytics::uploadConfirmer() const {
  std::lock_guard lock(fields_);
  return uploadConfirmer_;
}

// The confirmer is kept here for callers of the getter and passed on to the network handlers,
// outside fields_ so that the two classes' locks are not nested.
void Analytics::setUploadConfirmer(std::shared_ptr<AnaUploadConformer> confirmer) {
  {
    std::lock_guard lock(fields_);
    uploadConfirmer_ = confirmer;
  }
  AnalyticsNetwokHandler::setUploadConfirmer(confirmer);
}

// Getter and setter pairs that copy the value under fields_. Each call is atomic by itself, but a
// read followed by a write is not; a step that needs both must hold fields_ across them, as the
// startedSent_ check does.
#define ANA_PROPERTY(Type, getter, setter, member) \
  Type Analytics::getter() const {                 \
    std::lock_guard lock(fields_);                 \
    return member;                                 \
  }                                                \
  void Analytics::setter(Type value) {             \
    std::lock_guard lock(fields_);                 \
    member = std::move(value);                     \
  }

ANA_PROPERTY(bool, enableBeforeServerStrategy, setEnableBeforeServerStrategy, enableBeforeServerStrategy_)
ANA_PROPERTY(std::optional<std::string>, testServerUrl, setTestServerUrl, testServerUrl_)
ANA_PROPERTY(bool, sdkMonitorEnabled, setSdkMonitorEnabled, sdkMonitorEnabled_)
ANA_PROPERTY(int, status, setStatus, status_)
ANA_PROPERTY(bool, hasLocalDB, setHasLocalDB, hasLocalDB_)
ANA_PROPERTY(bool, hasSyncServer, setHasSyncServer, hasSyncServer_)
ANA_PROPERTY(bool, recordBeforStrategy, setRecordBeforStrategy, recordBeforStrategy_)
ANA_PROPERTY(int, serverSyncDelay, setServerSyncDelay, serverSyncDelay_)
#undef ANA_PROPERTY

int Analytics::workType() const {
  std::lock_guard lock(fields_);
  return workType_;
}
int64_t Analytics::startTime() const {
  std::lock_guard lock(fields_);
  return startTime_;
}
int64_t Analytics::serverInitTime() const {
  std::lock_guard lock(fields_);
  return serverInitTime_;
}
int64_t Analytics::backGroundTime() const {
  std::lock_guard lock(fields_);
  return backGroundTime_;
}
int64_t Analytics::resumeTime() const {
  std::lock_guard lock(fields_);
  return resumeTime_;
}

std::shared_ptr<AnalyticsModule> Analytics::getModuleByKey(int key) const {
  for (const auto& module : anaModules()) {
    if (module->moduleKey() == key) return module;
  }
  return nullptr;
}

// Walks a snapshot, so a module added by one of the calls does not get the current message.
// Modules that do not respond to the message are skipped.
void Analytics::sendToModules(AnalyticsModuleMessage message, const std::function<void(AnalyticsModule&)>& send) {
  for (const auto& module : anaModules()) {
    if (module->respondsTo(message)) send(*module);
  }
}

// Returns before the service is up: true means only that the start was requested, and progress
// shows in status().
bool Analytics::enableAnlytics(int workType, const std::optional<std::string>& userId,
                               const std::optional<std::string>& gatewayIP) {
  std::lock_guard sequence(sequenceLock_);
  {
    std::lock_guard lock(fields_);
    status_ = AnaStatusNoStrategy;
    // Cut to whole seconds before scaling: a wall time of 12.7 gives 12000, where
    // nowMilliseconds() gives 12700. resumeTime_ gets the same value, so the first move to the
    // background has a start to measure from.
    const int64_t now = static_cast<int64_t>(platform::Clock::current()->wallTime()) * 1000;
    startTime_ = resumeTime_ = now;
    analyticsEnabled_ = true;
    workType_ = workType;
  }
  AnaModel::getDefualtAnaModel()->update([&](AnaModelFields& f) {
    f.vop = userId && !userId->empty() ? *userId : "10000";
    f.gatewayIP = gatewayIP && !gatewayIP->empty() ? *gatewayIP : "unknown";
  });
  // Registered before the job is queued, so an exit during start-up already waits for it.
  AnaProcessExit::waitAtExit(waitForWorkAtExit);
  // Weak, so a queued start does not keep an instance alive after a reset; the job then does
  // nothing.
  std::weak_ptr<Analytics> weak = weak_from_this();
  runGlobalJob([weak] {
    if (const auto self = weak.lock()) self->initLocalService();
  });
  return true;
}

// Exceptions end here, because one leaving the job would skip the count in runGlobalJob that the
// exit waits on.
void Analytics::initLocalService() {
  try {
    runLocalService();
  } catch (const std::exception& exception) {
    AnaLog::line(std::string("ERROR: got enableAnalytics c++ exception ") + exception.what());
  } catch (...) {
    AnaLog::line("ERROR: got enableAnalytics c++ exception unknown");
  }
  // Counts failed runs too, so a rise means that a run ended, not that it succeeded.
  ++localServiceRuns_;
}

void Analytics::runLocalService() {
  const int type = workType();
  // Type 1 works without a server: the modules switch on at once, with no observers, stored
  // strategy or query. Type 0 is the full service. Another value, such as 2, ends as
  // AnaStatusStrategyFailed with nothing registered.
  if (type == 1) {
    for (const auto& module : anaModules()) module->checkAndEnable();
    setStatus(AnaStatusLocalStrategy);
    return;
  }
  if (type != 0) {
    setStatus(AnaStatusStrategyFailed);
    return;
  }
  registObserver();

  // The persisted type is registered before the store is read, and the reply types and the
  // processer before the first query, so that no record or reply arrives ahead of its type.
  AnalyticsPersistObjectRegister::sharedInstance().registPersisteObjectType<AnaLocalStrategy>(AnaPersistTypeLocalStrategy);
  auto& bodies = AnaProtocolDataRegister::sharedInstance();
  bodies.registResponseObjectType<AnaLocalStrategy>(300);
  bodies.registResponseObjectType<NSMixPackage>(305);
  bodies.registResponseObjectType<NSMixPackage>(304);
  AnaStrategyProcessFactory::sharedInstance().registProcesser(AnaCommonStrategyProcesser::sharedInstance());
  const auto queryHandler = AnalyticsStrategyQueryHandler::sharedInstance();

  const bool stored = fetchCommonStrategyFormDB();
  setHasLocalDB(stored);
  // A stored strategy switches the modules on here only if that is allowed before the server has
  // answered. Otherwise this method leaves the status at AnaStatusNoStrategy.
  if (stored && enableBeforeServerStrategy()) {
    sendToModules(AnalyticsModuleMessage::CheckAndEnable, [](AnalyticsModule& m) { m.checkAndEnable(); });
    AnaLog::line("INFO: Hmw initialed with local strategy");
    setStatus(AnaStatusLocalStrategy);
  }
  bool sendStarted = false;
  {
    // Tested and set in one locked step, so an instance sends AppHmwStarted once even if
    // enableAnlytics is called again.
    std::lock_guard lock(fields_);
    sendStarted = !startedSent_;
    startedSent_ = true;
  }
  if (sendStarted) sendToModules(AnalyticsModuleMessage::AppHmwStarted, [](AnalyticsModule& m) { m.appHmwStarted(); });

  // The traffic recorder is on before the first query goes out, so the SDK's own exchanges count
  // from the first (started after, a quick query finished uncounted now and then).
  if (sdkMonitorEnabled()) {
    std::function<void()> starter;
    {
      std::lock_guard lock(defaultState().mutex);
      starter = defaultState().netFlowRecorderStarter;
    }
    if (starter) starter();
  }

  const int delay = serverSyncDelay();
  // The query goes out at once when nothing is stored, when the last run crashed or when the delay
  // is below 1. A stored strategy with a delay of 5 and no crash leaves it to the main run loop.
  // The crash provider is asked only if something is stored.
  if (!stored || lastCloseByCrash() || delay < 1) {
    queryHandler->startStrategyQuery();
  } else {
    // `this` serves only as the key for cancelPerforms; the block itself holds the query handler.
    platform::RunLoop::main().performAfterDelay(this, delay, [queryHandler] { queryHandler->startStrategyQuery(); });
  }
  platform::performOnMainThread([queryHandler] { queryHandler->startRefreshStrategyTask(); }, false);

}

std::shared_ptr<AnaLocalStrategy> Analytics::getCurrDBStrategy() {
  return std::dynamic_pointer_cast<AnaLocalStrategy>(
      AnaStrategyStore::readSingle(AnaPersistTypeLocalStrategy, commonStrategyTexts()));
}

// False leaves the strategy already in force untouched, which on a first run is the default set.
bool Analytics::fetchCommonStrategyFormDB() {
  const auto stored = getCurrDBStrategy();
  if (!stored) return false;
  // Done while the object is still private. Once setLocalStrategy publishes it, other threads
  // share it as const.
  stored->checkSafe();
  setLocalStrategy(stored);
  return true;
}

void Analytics::registObserver() {
  auto& center = platform::NotificationCenter::defaultCenter();
  // The observers hold the instance weakly. A strong reference would form a cycle through the
  // tokens that the instance keeps.
  std::weak_ptr<Analytics> weak = weak_from_this();
  auto resumed = center.addObserver(platform::ApplicationDidBecomeActiveNotification, [weak](const platform::Notification&) {
    if (const auto self = weak.lock()) self->appResumed();
  });
  auto background =
      center.addObserver(platform::ApplicationDidEnterBackgroundNotification, [weak](const platform::Notification&) {
        if (const auto self = weak.lock()) self->appEnterBackground();
      });
  std::lock_guard lock(fields_);
  resumeObserver_ = std::move(resumed);
  backgroundObserver_ = std::move(background);
}

void Analytics::appResumed() {
  std::lock_guard sequence(sequenceLock_);
  const int64_t now = nowMilliseconds();
  int64_t backgroundMs = 0;
  {
    std::lock_guard lock(fields_);
    resumeTime_ = now;
    // Background at 10000 and resume at 70000 add 60000 to appUseTime. With no background time
    // yet, or a clock set back in between, nothing is added.
    if (backGroundTime_ > 0 && now - backGroundTime_ > 0) backgroundMs = now - backGroundTime_;
  }
  AnaModel::getDefualtAnaModel()->update([&](AnaModelFields& f) {
    f.lastRecordTime = now;
    f.appUseTime += backgroundMs;
  });
  sendToModules(AnalyticsModuleMessage::AppHmwResumed, [](AnalyticsModule& m) { m.appHmwResumed(); });
}

void Analytics::appEnterBackground() {
  std::lock_guard sequence(sequenceLock_);
  const int64_t now = nowMilliseconds();
  int64_t foregroundMs = 0;
  {
    std::lock_guard lock(fields_);
    backGroundTime_ = now;
    // The foreground counterpart, added to appAvaTime: a resume at 70000 and background at 100000
    // give 30000.
    if (resumeTime_ > 0 && now - resumeTime_ > 0) foregroundMs = now - resumeTime_;
  }
  const auto model = AnaModel::getDefualtAnaModel();
  model->update([&](AnaModelFields& f) {
    f.lastRecordTime = now;
    f.appAvaTime += foregroundMs;
  });
  // Below system version 4.0 only the times are updated; the modules are not told and nothing is
  // flushed or closed.
  if (model->snapshot().osVerFloat < 4.0f) return;
  std::weak_ptr<Analytics> weak = weak_from_this();
  // Runs as a counted job, so the notification returns quickly and an exit still waits for the
  // flush. sequenceLock_ is not held there, so a quick resume can overlap it.
  runGlobalJob([weak] {
    const auto self = weak.lock();
    if (!self) return;
    // The modules go first so that records they add now are part of the flush, and the flush comes
    // before the close because it needs the database.
    self->sendToModules(AnalyticsModuleMessage::AppHmwEnterBack, [](AnalyticsModule& m) { m.appHmwEnterBack(); });
    AnaLocalDataRecordInterface::sharedInstance().flushObjectsToDB();
    // Asks for the handler without initialising the database, so this step does not open one just
    // to close it.
    const auto handler = AnaSqlitePersistHandler::getDefaultHandlerWithOutInitDB();
    if (handler && AnaBundleUtil::isDocPathInSys(handler->getDBPath())) {
      platform::Error error;
      // A close error is dropped, and the run is counted all the same.
      handler->closeDB(&error);
    }
    ++self->backgroundRuns_;
  });
}

// Marks the SDK as not enabled and clears the strategy query. The strategy in force, the module
// list and the observers stay as they are.
void Analytics::cleanAnalytics() {
  setStatus(AnaStatusNotEnabled);
  AnalyticsStrategyQueryHandler::sharedInstance()->cleanStrategyQuery();
}
