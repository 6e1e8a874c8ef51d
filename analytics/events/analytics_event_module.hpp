#pragma once
// The event module (key 1): switches event recording on and off as the server strategy and the
// host app decide, records the app's own life events ("hmw_applaunched", "hmw_appexited", the
// hourly "hmw_useInfoEvent"), keeps the access point name fresh, restores its event strategy at
// start, asks the server for it when needed and starts uploads of stored events.
//
// Any thread: the state sits under the module's lock (the base's). The usage and access-point
// timers run on the main run loop; the launch event 5 s after start on a global queue; the exit
// event on the SDK's background task.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "analytics/sdk/ana_module_strategy_processers.hpp"
#include "analytics/sdk/analytics_module.hpp"
#include "platform/foundation/timer.hpp"
#include "platform/foundation/value.hpp"

class AnalyticsEventModule : public AnalyticsModuleBase,
                             public AnaEventStrategyTarget,
                             public std::enable_shared_from_this<AnalyticsEventModule> {
 public:
  static constexpr double kUsageReportSeconds = 3600;
  static constexpr double kNetInfoRefreshSeconds = 60;
  static constexpr double kLaunchEventDelaySeconds = 5;
  static constexpr int64_t kRelaunchAfterMilliseconds = 60000;

  static std::shared_ptr<AnalyticsEventModule> sharedInstance();
  // Makes the SDK use this module for key 1 (the app's launch calls it before enabling).
  static void registerWithSDK();
  // What switching the module on also switches on: the traffic events (analytics/traffic, which
  // builds on this folder, sets it).
  static void setSwitchOnHook(std::function<void()> hook);
  // Tests: a new module and fresh event buffers, uploaders and registrations, as a new run.
  static void resetForTesting();

  AnalyticsEventModule();
  ~AnalyticsEventModule() override;

  bool respondsTo(AnalyticsModuleMessage message) const override;
  void appHmwStarted() override;
  void appHmwResumed() override;
  void appHmwEnterBack() override;
  bool uploadModuleHistoryData() override;
  bool queryStrategy() override;
  bool cleanInvalidData() override;
  std::vector<int> getModuleUploadPersistTypes() const override;
  std::shared_ptr<AnaNSObjTransToVsxBufferProtocol> getModuleUploadPackage(const AnalyticsPersistObjects& records) override;

  bool needStrategy() const;
  bool fetchEventStrategyFormDB();
  bool recordAppLaunchEvent();
  platform::Value createAppLaunchEventParam();
  bool reportAppUsageEvent();
  void startAppUsageReportTask();
  void stopAppUsageTask();
  void startRefreshNetfnfoTimer();
  void stopRefreshNetInfoTimer();
  void onAsynRefreshNetInfoCallBack();
  void setAppLuachEventUplaodImmediate(bool immediate);
  int64_t usageMarkForTesting() const;

  // AnaEventStrategyTarget
  void setMaxPkgSize(int records) override;
  void setRealEventDuration(int minutes) override;
  void setRealEventMaxCount(int count) override;

 protected:
  void switchOn() override;
  void switchOff() override;

 private:
  void initTimer();
  // Whether the SDK has neither a stored strategy nor a server answer.
  static bool noStrategyYet();

  std::shared_ptr<platform::Timer> usageTimer_;
  int64_t usageMark_ = 0;
  std::shared_ptr<platform::Timer> netInfoTimer_;
  int64_t lastSwitchTime_ = 0;
  bool firstResumePassed_ = false;
  std::atomic<bool> launchImmediate_{false};
};
