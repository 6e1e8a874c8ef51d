/*
 * Connects speed probing to the SDK's upload, strategy and storage machinery. Construction
 * registers the types needed to decode and store its data, switching on joins the mixed upload and
 * mixed strategy query, and a trigger queues a probe run. The running flag links the trigger to
 * the run: it is set when a run is queued and cleared when that run ends. The probe targets
 * themselves live in the speed-track handler, not here.
 */
#include "analytics/speed/analytics_speed_module.hpp"

#include <exception>

#include "analytics/ana_log.hpp"
#include "analytics/ana_sqlite_persist_handler.hpp"
#include "analytics/analytics_operation_center.hpp"
#include "analytics/net/ana_protocol_data_register.hpp"
#include "analytics/sdk/ana_mix_strategy_query_handler.hpp"
#include "analytics/sdk/analytics.hpp"
#include "analytics/speed/ana_speed_strategy.hpp"
#include "analytics/speed/ns_speed_monitor_source.hpp"
#include "analytics/speed/ns_speed_monitors.hpp"
#include "analytics/speed/speed_track_handler.hpp"
#include "analytics/upload/ana_mix_data_uploader.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/operation_queue.hpp"

namespace {

// The package type and the upload registration both use this number, and removal must name the
// same one.
constexpr int kSpeedRequestType = 2;

struct Shared {
  std::mutex mutex;
  std::shared_ptr<AnalyticsSpeedModule> instance;
};

Shared& shared() {
  static platform::NeverDestroyed<Shared> instance;
  return *instance;
}

}  // namespace

// The module is constructed while the mutex is held, so its constructor must not call
// sharedInstance(), which would lock the same mutex again.
std::shared_ptr<AnalyticsSpeedModule> AnalyticsSpeedModule::sharedInstance() {
  std::lock_guard lock(shared().mutex);
  if (!shared().instance) shared().instance = std::make_shared<AnalyticsSpeedModule>();
  return shared().instance;
}

void AnalyticsSpeedModule::registerModule() {
  // Hands over a factory rather than an instance, so the module is built when the factory is first
  // called.
  AnalyticsModuleRegistry::registModule(AnaModuleKeySpeed, [] { return sharedInstance(); });
}

// Drops only this reference; an object held elsewhere lives on beside the next instance.
void AnalyticsSpeedModule::resetForTesting() {
  std::lock_guard lock(shared().mutex);
  shared().instance.reset();
}

const AnaStrategyStoreTexts& AnalyticsSpeedModule::storeTexts() {
  // Allocated once and never freed, so the returned reference stays valid even during process
  // exit.
  static const auto* texts = new AnaStrategyStoreTexts{"WARN: got 0 SpeedStrategy record",
                                                       "ERROR: got more than one SpeedStrategy record, now clean all",
                                                       "ERROR: delete SpeedStrategy failed"};
  return *texts;
}

// Reply type 303 must map to NSSpeedMonitorSource, because the processer registered here casts the
// body to that type. The persist types cover the stored source and the three kinds of result.
AnalyticsSpeedModule::AnalyticsSpeedModule() : AnalyticsModuleBase(AnaModuleKeySpeed) {
  AnaStrategyProcessFactory::sharedInstance().registProcesser(AnaSpeedStrategyProcesser::sharedInstance());
  auto& bodies = AnaProtocolDataRegister::sharedInstance();
  bodies.registResponseObjectType<NSSpeedMonitorSource>(303);
  bodies.registRequestObjectType<NSSpeedMonitorPackage>(kSpeedRequestType);
  auto& types = AnalyticsPersistObjectRegister::sharedInstance();
  types.registPersisteObjectType<NSSpeedMonitorSource>(AnaPersistTypeSpeedMonitorSource);
  types.registPersisteObjectType<NSIPMonitor>(AnaPersistTypeIPMonitor);
  types.registPersisteObjectType<NSDomainMonitor>(AnaPersistTypeDomainMonitor);
  types.registPersisteObjectType<NSHostMonitor>(AnaPersistTypeHostMonitor);
}

// Names the five messages this class overrides; the base class decides on the rest.
bool AnalyticsSpeedModule::respondsTo(AnalyticsModuleMessage message) const {
  switch (message) {
    case AnalyticsModuleMessage::ExecuteFunction:
    case AnalyticsModuleMessage::UploadModuleHistoryData:
    case AnalyticsModuleMessage::GetModuleUploadPersistTypes:
    case AnalyticsModuleMessage::GetModuleUploadPackage:
    case AnalyticsModuleMessage::QueryStrategy:
      return true;
    default:
      return AnalyticsModuleBase::respondsTo(message);
  }
}

// Uses shared_from_this(), so the module must already be owned by a shared_ptr; calling this from
// the constructor would throw.
void AnalyticsSpeedModule::switchOn() {
  const auto self = shared_from_this();
  AnaMixDataUploader::sharedInstance()->registMixUploadModule(kSpeedRequestType, self);
  AnaMixStrategyQueryHandler::sharedInstance()->registModule(self);
  fetchSpeedStrategyFormDB();
}

// Leaves the installed targets in place and does not cancel a run already queued.
void AnalyticsSpeedModule::switchOff() {
  AnaMixDataUploader::sharedInstance()->removeRegistUploadModule(kSpeedRequestType);
  AnaMixStrategyQueryHandler::sharedInstance()->removeModule(shared_from_this());
}

bool AnalyticsSpeedModule::isRunning() const {
  std::lock_guard lock(moduleLock_);
  return running_;
}

// Returns false when the module is disabled or a run is pending, and true otherwise, even if
// speedTrackCheck() declines and nothing is queued. Checking and setting the flag under one lock
// keeps two simultaneous triggers from queuing two runs.
bool AnalyticsSpeedModule::executeFunction() {
  std::lock_guard lock(moduleLock_);
  if (!isEnabled() || running_) return false;
  if (SpeedTrackHandler::getDefaultHandler()->speedTrackCheck()) {
    // Set before queuing, so a second trigger is refused while the first run still waits in the
    // queue.
    running_ = true;
    // The weak reference keeps a waiting operation from holding the module alive; if the module is
    // gone, the operation does nothing.
    const std::weak_ptr<AnalyticsSpeedModule> weak = shared_from_this();
    auto operation = platform::BlockOperation::create([weak](platform::Operation&) {
      if (const auto module = weak.lock()) module->startSpeedTest();
    });
    operation->setQueuePriority(platform::OperationPriority::High);
    AnalyticsOperationCenter::sharedInstance().addOperation(operation);
  }
  return true;
}

// Runs the probes without holding the lock, so isRunning() and new triggers are not blocked
// meanwhile. A standard exception is logged and still gives true.
bool AnalyticsSpeedModule::startSpeedTest() {
  try {
    SpeedTrackHandler::getDefaultHandler()->startSpeedTest();
  } catch (const std::exception& exception) {
    AnaLog::line(std::string("ERROR: got error when startSpeedTest ") + exception.what() + " ");
  } catch (...) {
    // Other exceptions pass on to the caller, but the flag is cleared first; left set, it would
    // make executeFunction() refuse every later run.
    std::lock_guard lock(moduleLock_);
    running_ = false;
    throw;
  }
  std::lock_guard lock(moduleLock_);
  running_ = false;
  return true;
}

bool AnalyticsSpeedModule::needStrategy() const {
  return AnalyticsModuleBase::needStrategy(SpeedTrackHandler::getDefaultHandler()->speedsource() != nullptr);
}

bool AnalyticsSpeedModule::queryStrategy() {
  AnaSpeedStrategyHandler::sharedInstance()->startStrategyQuery();
  return true;
}

// Does one thing at most: upload, or failing that query the strategy. The separate query is sent
// only if a strategy is needed and the mixed query does not cover this module.
bool AnalyticsSpeedModule::uploadModuleHistoryData() {
  if (!isEnabled()) return false;
  const auto uploader = AnaMixDataUploader::sharedInstance();
  if (uploader->checkOnstartUploadWithStrategy()) {
    uploader->doUpload();
  } else if (needStrategy() && !AnaMixStrategyQueryHandler::sharedInstance()->supportMixStrategyQuery(AnaModuleKeySpeed)) {
    queryStrategy();
  }
  return true;
}

std::vector<int> AnalyticsSpeedModule::getModuleUploadPersistTypes() const {
  if (!isEnabled()) return {};
  return {AnaPersistTypeIPMonitor, AnaPersistTypeDomainMonitor};
}

// Returns null for no records, so no empty package is built.
std::shared_ptr<AnaNSObjTransToVsxBufferProtocol> AnalyticsSpeedModule::getModuleUploadPackage(
    const AnalyticsPersistObjects& records) {
  if (records.empty()) return nullptr;
  auto package = std::make_shared<NSSpeedMonitorPackage>();
  package->addPkgElements(records);
  return package;
}

std::shared_ptr<NSSpeedMonitorSource> AnalyticsSpeedModule::getCurrDBStrategy() {
  return std::dynamic_pointer_cast<NSSpeedMonitorSource>(
      AnaStrategyStore::readSingle(AnaPersistTypeSpeedMonitorSource, storeTexts()));
}

// Loads the stored source only when none is installed, so targets from a reply are not replaced by
// stored ones. Returns true even when the store has nothing.
bool AnalyticsSpeedModule::fetchSpeedStrategyFormDB() {
  const auto handler = SpeedTrackHandler::getDefaultHandler();
  if (!handler->speedsource()) {
    if (auto stored = getCurrDBStrategy()) handler->setSpeedsource(std::move(stored));
  }
  return true;
}
