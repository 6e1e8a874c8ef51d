#pragma once
// The SDK's process-wide state: the enable flags, the work type, the status, the registered
// modules, the common strategy in force and the start, resume and background times; and the
// sequences that move it: enabling, the local start-up (on a global queue), become-active and
// enter-background (main thread, from the application's notifications).
//
// Any thread. The fields live under a leaf lock that is never held while calling out; the
// enable, resume and background sequences hold the state's own lock, which may call the modules.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "analytics/net/ana_uploader_protocols.hpp"
#include "analytics/sdk/analytics_module.hpp"
#include "analytics/strategy/ana_local_strategy.hpp"
#include "platform/foundation/notification_center.hpp"

// SDK status (getSDKStatus).
enum AnalyticsSDKStatus : int {
  AnaStatusNotEnabled = 0,
  AnaStatusNoStrategy = 1,
  AnaStatusLocalStrategy = 2,
  AnaStatusServerStrategy = 3,
  AnaStatusStrategyFailed = 4,
};

class Analytics : public std::enable_shared_from_this<Analytics> {
 public:
  // Spelled as the SDK spells it.
  static std::shared_ptr<Analytics> getDefualtAnalytics();
  // Tests: a fresh state, as a new run of the process (what the old state scheduled is dropped).
  static void resetForTesting();

  Analytics();

  bool analyticsEnabled() const;
  std::shared_ptr<const AnaLocalStrategy> localStrategy() const;
  void setLocalStrategy(std::shared_ptr<const AnaLocalStrategy> strategy);
  std::vector<std::shared_ptr<AnalyticsModule>> anaModules() const;
  void addModule(std::shared_ptr<AnalyticsModule> module);
  std::shared_ptr<AnaUploadConformer> uploadConfirmer() const;
  void setUploadConfirmer(std::shared_ptr<AnaUploadConformer> confirmer);
  bool enableBeforeServerStrategy() const;
  void setEnableBeforeServerStrategy(bool value);
  int workType() const;
  std::optional<std::string> testServerUrl() const;
  void setTestServerUrl(std::optional<std::string> url);
  bool sdkMonitorEnabled() const;
  void setSdkMonitorEnabled(bool value);
  int status() const;
  void setStatus(int status);
  bool hasLocalDB() const;
  void setHasLocalDB(bool value);
  bool hasSyncServer() const;
  void setHasSyncServer(bool value);
  bool recordBeforStrategy() const;
  void setRecordBeforStrategy(bool value);
  int64_t startTime() const;
  int64_t serverInitTime() const;
  int64_t backGroundTime() const;
  int64_t resumeTime() const;
  int serverSyncDelay() const;
  void setServerSyncDelay(int seconds);

  // The first registered module of the key, or nothing.
  std::shared_ptr<AnalyticsModule> getModuleByKey(int key) const;

  // Enabling (work type 0 or 1): status 1, the times, the identity, then the local start-up on
  // the global queue.
  bool enableAnlytics(int workType, const std::optional<std::string>& userId,
                      const std::optional<std::string>& gatewayIP);
  void initLocalService();
  std::shared_ptr<AnaLocalStrategy> getCurrDBStrategy();
  bool fetchCommonStrategyFormDB();
  void registObserver();
  void appResumed();
  void appEnterBackground();
  void cleanAnalytics();

  // What the crash reporter says of the last run (nothing registered: it did not crash).
  static void setLastCloseByCrashProvider(std::function<bool()> provider);
  // What switches the SDK's traffic recorder on at the end of the local start-up, while the
  // SDK's own monitoring is on (nothing registered: no recorder).
  static void setNetFlowRecorderStarter(std::function<void()> starter);

  // Tests: the local start-up and the background sequence have run this many times.
  int localServiceRunsForTesting() const { return localServiceRuns_.load(); }
  int backgroundRunsForTesting() const { return backgroundRuns_.load(); }

 private:
  void sendToModules(AnalyticsModuleMessage message, const std::function<void(AnalyticsModule&)>& send);
  void runLocalService();

  mutable std::mutex fields_;            // leaf: the properties below
  std::recursive_mutex sequenceLock_;    // the state's own lock of the sequences
  bool analyticsEnabled_ = false;
  std::shared_ptr<const AnaLocalStrategy> localStrategy_;
  std::vector<std::shared_ptr<AnalyticsModule>> anaModules_;
  std::shared_ptr<AnaUploadConformer> uploadConfirmer_;
  bool enableBeforeServerStrategy_ = true;
  int workType_ = -1;
  std::optional<std::string> testServerUrl_;
  bool sdkMonitorEnabled_ = true;
  int status_ = AnaStatusNotEnabled;
  bool hasLocalDB_ = false;
  bool hasSyncServer_ = false;
  bool recordBeforStrategy_ = false;
  int64_t startTime_ = 0;
  int64_t serverInitTime_ = 0;
  int64_t backGroundTime_ = 0;
  int64_t resumeTime_ = 0;
  int serverSyncDelay_ = 0;
  bool startedSent_ = false;
  std::atomic<int> localServiceRuns_{0};
  std::atomic<int> backgroundRuns_{0};
  // Last, so they go first.
  platform::ObserverToken resumeObserver_;
  platform::ObserverToken backgroundObserver_;
};
