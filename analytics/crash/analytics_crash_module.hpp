#pragma once
// The crash module of the SDK (key 3): switches crash capture on and off with the SDK, the user
// switch and the server strategy; notes a launch summary at the SDK's start, at each return to
// the foreground after the first and daily at local midnight, and sends them with the user-info
// upload (once per run, every 8 hours while they wait, at once when nine wait); starts uploads of stored reports
// after each strategy query; asks for the crash strategy when it needs one. registerModule()
// plugs it into the SDK (before the app enables the SDK).
//
// Any thread: the switching, the summaries and the daily timer run under the module's lock. The
// daily timer runs on the main run loop (the module is often switched on from a global queue,
// whose threads run no loop).
#include <memory>

#include "analytics/crash/ana_summary_info.hpp"
#include "analytics/sdk/analytics_module.hpp"

class AnalyticsCrashModule : public AnalyticsModuleBase {
 public:
  static std::shared_ptr<AnalyticsCrashModule> sharedInstance();
  // Registers the shared module as the SDK's module of key 3.
  static void registerModule();

  AnalyticsCrashModule();

  bool respondsTo(AnalyticsModuleMessage message) const override;
  void appHmwStarted() override;
  void appHmwResumed() override;
  void appHmwEnterBack() override;
  bool uploadModuleHistoryData() override;
  bool queryStrategy() override;
  bool cleanInvalidData() override;
  int moduleStrategyQueryKey() const override { return 202; }
  bool needStrategy() const;
  bool fetchCrashStrategyFormDB();
  // One summary of the start type: through the record queue, or straight into the store when
  // nine or more already wait.
  void creatSummaryInfoAndCheckUpload(int startType);
  void initDailySummaryInfoTimer();
  void closeDailySummaryInfodTimer();
  // Every 8 hours while on: the user-info upload when summaries wait.
  static constexpr double kUserInfoUploadSeconds = 28800;
  void initNormalUploadTimer();
  void closeNormalUploadTimer();
  bool checkUploadUserInfo();
  // Seconds from now to the next local midnight.
  static double secondsToNextMidnight();
  // Tests: a fresh module state (the resume flag), as a new run would have.
  void resetForTesting();

 protected:
  void switchOn() override;
  void switchOff() override;

 private:
  std::shared_ptr<AnaSummaryInfo> newSummary(int startType) const;

  void armNormalUpload();
  // Rebuilds the image list and the log's header that the crash handler reads.
  void refreshCaptureState();

  bool resumed_ = false;
  bool dailyArmed_ = false;
  bool normalUploadArmed_ = false;  // also the 8-hour timer's target
  bool userInfoSent_ = false;       // the run's user-info upload has started
};
