#pragma once
// The protocol every module of the SDK implements (event 1, speed 2, crash 3), and the base that
// keeps a module's user choice and enabled state by the enable rule. A module is a process-wide
// singleton; it plugs into the SDK by registering a maker for its key (AnalyticsModuleRegistry).
//
// Any thread: a module guards its enabled state and user choice with its own lock. Senders ask
// respondsTo before an optional message and send it only to the modules that answer it.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "analytics/analytics_persist_object.hpp"
#include "analytics/net/ana_body_protocols.hpp"

// Module keys; they also index the module strategies of the common strategy.
enum AnalyticsModuleKey : int { AnaModuleKeyEvent = 1, AnaModuleKeySpeed = 2, AnaModuleKeyCrash = 3 };

// The optional messages of the protocol.
enum class AnalyticsModuleMessage {
  AppHmwStarted,
  AppHmwResumed,
  AppHmwEnterBack,
  CheckAndEnable,
  ExecuteFunction,
  UploadModuleHistoryData,
  ModuleStrategyQueryKey,
  UserEnabled,
  SetUserEnabled,
  SetUploadUrl,
  UploadUrl,
  GetModuleUploadPersistTypes,
  GetModuleUploadPackage,
  QueryStrategy,
  CleanInvalidData,
};

class AnalyticsModule {
 public:
  virtual ~AnalyticsModule() = default;

  virtual int moduleKey() const = 0;
  virtual bool isEnabled() const = 0;

  virtual bool respondsTo(AnalyticsModuleMessage) const { return false; }
  // Once per process after the local start-up.
  virtual void appHmwStarted() {}
  // On each become-active.
  virtual void appHmwResumed() {}
  // On each enter-background, on a background queue.
  virtual void appHmwEnterBack() {}
  // Re-evaluates the enable rule; true when the enabled state changed.
  virtual bool checkAndEnable() { return false; }
  virtual bool executeFunction() { return false; }
  virtual bool uploadModuleHistoryData() { return false; }
  virtual int moduleStrategyQueryKey() const { return -1; }
  virtual bool userEnabled() const { return false; }
  virtual void setUserEnabled(bool) {}
  virtual void setUploadUrl(std::optional<std::string>) {}
  virtual std::optional<std::string> uploadUrl() const { return std::nullopt; }
  virtual std::vector<int> getModuleUploadPersistTypes() const { return {}; }
  virtual std::shared_ptr<AnaNSObjTransToVsxBufferProtocol> getModuleUploadPackage(const AnalyticsPersistObjects&) {
    return nullptr;
  }
  virtual bool queryStrategy() { return false; }
  virtual bool cleanInvalidData() { return false; }
};

// The shared part of the three modules: the user choice, the upload URL and the enabled state,
// switched by the enable rule: on exactly while the SDK is enabled, the user choice is on and
// the SDK's common strategy holds a module strategy for the key. A module adds its own work in
// switchOn / switchOff, which run under the module's lock.
class AnalyticsModuleBase : public AnalyticsModule {
 public:
  explicit AnalyticsModuleBase(int key) : key_(key) {}

  int moduleKey() const override { return key_; }
  bool isEnabled() const override;
  bool respondsTo(AnalyticsModuleMessage message) const override;
  bool checkAndEnable() override;
  bool userEnabled() const override;
  void setUserEnabled(bool enabled) override;
  void setUploadUrl(std::optional<std::string> url) override;
  std::optional<std::string> uploadUrl() const override;

  // Whether the module should ask for its own strategy: never while the common strategy holds no
  // module strategy for it; always while it holds none of its own (`holdsStrategy` false);
  // otherwise exactly while its module strategy asks for detail and the common strategy enforces
  // queries.
  bool needStrategy(bool holdsStrategy) const;

 protected:
  virtual void switchOn() {}
  virtual void switchOff() {}
  mutable std::recursive_mutex moduleLock_;

 private:
  const int key_;
  bool enabled_ = false;
  bool userEnabled_ = false;
  std::optional<std::string> uploadUrl_;
};

// Which module the SDK registers for each key. The crash, event and speed modules put their
// singletons here; a key without one gets a module that follows the enable rule and has no
// work of its own.
class AnalyticsModuleRegistry {
 public:
  using Maker = std::function<std::shared_ptr<AnalyticsModule>()>;
  static void registModule(int key, Maker maker);
  static std::shared_ptr<AnalyticsModule> moduleForKey(int key);
  static void resetForTesting();
};
