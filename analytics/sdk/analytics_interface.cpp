/*
 * Passes the app's static calls on to the process-wide SDK state, the identity model, the strategy
 * store and the database handler. Enabling registers the modules and their user choice first, adds
 * module strategies to the common strategy in work type 1, and then hands over to the SDK's own
 * enable sequence. The module switches need an enabled SDK and a registered module, while the
 * identity setters write to the model without asking either. What is kept here is the host's
 * package size and the listener that hears of its changes.
 */
#include "analytics/sdk/analytics_interface.hpp"

#include <atomic>
#include <mutex>

#include "analytics/ana_log.hpp"
#include "analytics/ana_model.hpp"
#include "analytics/ana_sqlite_persist_handler.hpp"
#include "analytics/sdk/analytics.hpp"
#include "analytics/strategy/ana_local_strategy.hpp"
#include "analytics/strategy/ana_strategy_store.hpp"
#include "platform/foundation/never_destroyed.hpp"

namespace {

constexpr const char* kWrongWorkType = "WARN: this type of call enableAnalytics does not support this function";
// Atomic because hostMaxPkgSize reads it without taking the listener's mutex.
std::atomic<int> gHostMaxPkgSize{50};

// The mutex covers replacing and copying the listener, since a std::function must not be copied on
// one thread while another assigns it.
struct HostMaxPkgSizeListener {
  std::mutex mutex;
  std::function<void(int)> listener;
};

HostMaxPkgSizeListener& hostMaxPkgSizeListener() {
  static platform::NeverDestroyed<HostMaxPkgSizeListener> instance;
  return *instance;
}

bool isEmpty(const std::optional<std::string>& value) { return !value || value->empty(); }

// Work type 0 and 1: the three modules (work type 1: crash and event) registered once, with the
// user's choice on.
bool enable(int workType, const std::optional<std::string>& userId, const std::optional<std::string>& gatewayIP) {
  const auto sdk = Analytics::getDefualtAnalytics();
  // Tested before anything is changed: a second enable call returns false and its userId and
  // gatewayIP are dropped.
  if (sdk->analyticsEnabled()) {
    AnaLog::line("WARN: analytics already enabled");
    return false;
  }
  if (workType == 0) sdk->setRecordBeforStrategy(true);
  // Registering only into an empty list keeps a repeated call, after one that did not enable the
  // SDK, from adding the same modules twice.
  if (sdk->anaModules().empty()) {
    std::vector<int> keys{AnaModuleKeyCrash, AnaModuleKeyEvent};
    if (workType == 0) keys.push_back(AnaModuleKeySpeed);
    for (int key : keys) {
      const auto module = AnalyticsModuleRegistry::moduleForKey(key);
      // A base module starts with the user choice off, and the enable rule would then keep it off
      // whatever the strategy says.
      module->setUserEnabled(true);
      sdk->addModule(module);
    }
  }
  // A strategy in force is shared as const, so it is copied, extended and put back as a whole;
  // readers holding the old one are not disturbed. This has to precede the enable call, because
  // the base modules run only while the common strategy has an entry for their key. A strategy
  // must already be set here, as the pointer is dereferenced.
  if (workType == 1) {
    auto strategy = std::make_shared<AnaLocalStrategy>(*sdk->localStrategy());
    strategy->addModuleStrategy(AnaModuleStrategy{AnaModuleKeyCrash, false, std::nullopt});
    strategy->addModuleStrategy(AnaModuleStrategy{AnaModuleKeyEvent, false, std::nullopt});
    sdk->setLocalStrategy(strategy);
  }
  return sdk->enableAnlytics(workType, userId, gatewayIP);
}

// True means that the user choice changed, not that the module now runs: checkAndEnable still
// weighs the strategy, and its answer is not passed on. A key without a module gives false with no
// log line, for example the speed switch when only the crash and event modules are registered.
bool userSwitch(int key, bool enabled, const char* alreadyText) {
  const auto sdk = Analytics::getDefualtAnalytics();
  if (!sdk->analyticsEnabled()) {
    AnaLog::line("ERROR: Analytics not opened, enable it first by calling [AnalyticsInterface enableAnalytics].");
    return false;
  }
  const auto module = sdk->getModuleByKey(key);
  if (!module) return false;
  if (module->userEnabled() == enabled) {
    AnaLog::line(std::string(alreadyText) + (enabled ? "1" : "0"));
    return false;
  }
  module->setUserEnabled(enabled);
  module->checkAndEnable();
  return true;
}

// A null onEmpty makes an absent or empty value leave the model as it is; otherwise onEmpty is
// stored in its place. So setUserId("") stores "10000", while setContact("") keeps the earlier
// contact.
void setIdentity(const std::optional<std::string>& value, const char* onEmpty,
                 const std::function<void(AnaModelFields&, const std::string&)>& apply) {
  if (isEmpty(value) && !onEmpty) return;
  const std::string text = isEmpty(value) ? std::string(onEmpty) : *value;
  AnaModel::getDefualtAnaModel()->update([&](AnaModelFields& f) { apply(f, text); });
}

}  // namespace

bool AnalyticsInterface::enableAnalytics(const std::optional<std::string>& userId,
                                         const std::optional<std::string>& gatewayIP) {
  return enable(0, userId, gatewayIP);
}

bool AnalyticsInterface::enableAnalyticsWithoutNetwork(const std::optional<std::string>& userId,
                                                       const std::optional<std::string>& gatewayIP) {
  return enable(1, userId, gatewayIP);
}

int AnalyticsInterface::getSDKStatus() { return Analytics::getDefualtAnalytics()->status(); }

void AnalyticsInterface::setLogLevel(int level) { AnaLog::setLogLevel(level); }

bool AnalyticsInterface::enableSpeedTrack(bool enabled) {
  return userSwitch(AnaModuleKeySpeed, enabled, "WARN: speed already ");
}
bool AnalyticsInterface::enableEventRecord(bool enabled) {
  return userSwitch(AnaModuleKeyEvent, enabled, "WARN: event record already ");
}
bool AnalyticsInterface::enableCrashReport(bool enabled) {
  return userSwitch(AnaModuleKeyCrash, enabled, "WARN: crash report already ");
}

bool AnalyticsInterface::enableModuleFunctionBeforeSeverStrategy(bool enabled) {
  Analytics::getDefualtAnalytics()->setEnableBeforeServerStrategy(enabled);
  return true;
}

// Zero is accepted; a negative delay is ignored and the earlier one stays.
void AnalyticsInterface::setSynchServerTimerDelay(int seconds) {
  if (seconds >= 0) Analytics::getDefualtAnalytics()->setServerSyncDelay(seconds);
}

bool AnalyticsInterface::enableNetFlowRecord(bool enabled) {
  Analytics::getDefualtAnalytics()->setSdkMonitorEnabled(enabled);
  return true;
}

bool AnalyticsInterface::setAnalyticsServer(const std::optional<std::string>& url) {
  Analytics::getDefualtAnalytics()->setTestServerUrl(url);
  return true;
}

// The work type starts at -1, so calls that need 0 or 1 are refused as long as it still has that
// value.
bool AnalyticsInterface::requireWorkType(int type) {
  if (Analytics::getDefualtAnalytics()->workType() == type) return true;
  AnaLog::line(kWrongWorkType);
  return false;
}

bool AnalyticsInterface::registAnaUploadConfirmer(std::shared_ptr<AnaUploadConformer> confirmer) {
  if (!requireWorkType(0)) return false;
  Analytics::getDefualtAnalytics()->setUploadConfirmer(std::move(confirmer));
  return true;
}

// Each size is checked on its own, and one out of range is skipped without failing the call. With
// (10, 200) the database size becomes 200 and the package size stays; with (10, 50) neither
// changes, yet the strategy is still persisted.
bool AnalyticsInterface::setStrategyForMaxPkgSize(int maxPkgSize, int dbMaxSize) {
  if (!requireWorkType(1)) return false;
  const auto sdk = Analytics::getDefualtAnalytics();
  auto strategy = std::make_shared<AnaLocalStrategy>(*sdk->localStrategy());
  if (dbMaxSize >= 100 && dbMaxSize <= 400) strategy->dbMaxSize = dbMaxSize;
  if (maxPkgSize >= 20 && maxPkgSize <= 100) {
    // Stored before the listener is called, so code that reads hostMaxPkgSize from the listener
    // gets the new value.
    gHostMaxPkgSize = maxPkgSize;
    std::function<void(int)> listener;
    {
      // The listener is copied under the lock and called after it is released, so it may itself
      // replace the listener without deadlocking on this non-recursive mutex.
      std::lock_guard lock(hostMaxPkgSizeListener().mutex);
      listener = hostMaxPkgSizeListener().listener;
    }
    // The uploader usually exists already (the event module made it before the enable call).
    if (listener) listener(maxPkgSize);
  }
  platform::Error error;
  const bool ok = AnaStrategyStore::persist(
      *strategy,
      {"WARN: got 0 LocalStrategy record", "ERROR: got more than one CommonStrategy record, now clean all",
       "ERROR: delete CommonStrategy failed"},
      &error);
  // The new strategy takes effect in memory whether or not it was persisted; false from here on
  // means only that it was not stored.
  sdk->setLocalStrategy(strategy);
  if (!ok) {
    AnaLog::line("ERROR: update local strategy meet error " + error.description);
    return false;
  }
  return true;
}

int AnalyticsInterface::hostMaxPkgSize() { return gHostMaxPkgSize.load(); }

// An empty function removes the listener. A call that has already copied the old one may still
// reach it after this returns.
void AnalyticsInterface::setHostMaxPkgSizeListener(std::function<void(int)> listener) {
  std::lock_guard lock(hostMaxPkgSizeListener().mutex);
  hostMaxPkgSizeListener().listener = std::move(listener);
}

bool AnalyticsInterface::setDBPath(const std::optional<std::string>& directory) {
  return AnaSqlitePersistHandler::getDefaultHandlerWithOutInitDB()->setDBPathStr(directory);
}

bool AnalyticsInterface::setDBPathAndReBuild(const std::optional<std::string>& directory, platform::Error* error) {
  return AnaSqlitePersistHandler::getDefaultHandlerWithOutInitDB()->resetDBWithNewPath(directory, error);
}

bool AnalyticsInterface::setCleanBeforeMixUpload(bool) { return true; }

// The app key is kept in appId, the field that the strategy query sends; setAppId below writes to
// reserved instead.
void AnalyticsInterface::setAppKey(const std::optional<std::string>& v) {
  setIdentity(v, "unknown", [](AnaModelFields& f, const std::string& t) { f.appId = t; });
}
void AnalyticsInterface::setGUID(const std::optional<std::string>& v) {
  setIdentity(v, "unknown", [](AnaModelFields& f, const std::string& t) { f.guid = t; });
}
void AnalyticsInterface::setUserId(const std::optional<std::string>& v) {
  setIdentity(v, "10000", [](AnaModelFields& f, const std::string& t) { f.vop = t; });
}
void AnalyticsInterface::setAppId(const std::optional<std::string>& v) {
  setIdentity(v, nullptr, [](AnaModelFields& f, const std::string& t) { f.reserved = t; });
}
void AnalyticsInterface::setGameCPAppId(const std::optional<std::string>& v) {
  setIdentity(v, "unknown", [](AnaModelFields& f, const std::string& t) { f.gameAppid = t; });
}
void AnalyticsInterface::setUserDefinedId(const std::optional<std::string>& v) {
  setIdentity(v, "unknown", [](AnaModelFields& f, const std::string& t) { f.userDefinedId = t; });
}
void AnalyticsInterface::setDIMEI(const std::optional<std::string>& v) {
  setIdentity(v, "unknown", [](AnaModelFields& f, const std::string& t) { f.dimei = t; });
}
void AnalyticsInterface::setChannelId(const std::optional<std::string>& v) {
  setIdentity(v, "unknown", [](AnaModelFields& f, const std::string& t) { f.channel_id = t; });
}
void AnalyticsInterface::setContact(const std::optional<std::string>& v) {
  setIdentity(v, nullptr, [](AnaModelFields& f, const std::string& t) { f.contact = t; });
}
// Also overwrites appId, so of setAppKey and setBundleId the later call decides what appId holds.
void AnalyticsInterface::setBundleId(const std::optional<std::string>& v) {
  setIdentity(v, nullptr, [](AnaModelFields& f, const std::string& t) {
    f.appId = t;
    f.bundleId = t;
  });
}
void AnalyticsInterface::setBundleVersion(const std::optional<std::string>& v) {
  setIdentity(v, nullptr, [](AnaModelFields& f, const std::string& t) { f.appVersion = t; });
}
// Not final: a successful strategy reply that carries a gateway address replaces this value.
void AnalyticsInterface::setGatewayIp(const std::optional<std::string>& v) {
  setIdentity(v, nullptr, [](AnaModelFields& f, const std::string& t) { f.gatewayIP = t; });
}
