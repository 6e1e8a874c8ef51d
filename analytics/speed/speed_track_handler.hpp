#pragma once
// The speed runs: holds the current targets (`speedsource`), decides whether a run may start
// (module on, network up, IP or domain targets present, the day's count below its maximum),
// probes every target of a run (IP, then domain, then host targets; at most 100 probes), fills
// each result with the identity's facts and hands it to the record queue, and reports each
// probe's bytes to the traffic recorder. The day's run count is kept in the user defaults while a
// maximum is set; reaching it arms a reset at the next local midnight (main run loop), and the
// run that reaches it still probes.
//
// The direct tests take targets as text ("ip:port", a URL, "host;ip;port;url"), probe them with
// the plain tracker, store the results and record one speed event each while the event module
// is on; they do not check the module, the network or the counts.
//
// Any thread; a run holds the handler's lock from start to end, as do the count's loading,
// storing and reset. Runs and direct tests block on sockets: call them on the SDK's operation
// queue.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "analytics/speed/ns_speed_monitor_source.hpp"
#include "analytics/speed/url_speed_tracker.hpp"
#include "platform/foundation/value.hpp"

class SpeedTrackHandler {
 public:
  static constexpr int kMaxProbesPerRun = 100;
  static constexpr const char* kCountDayKey = "AnaSpeedTrackCountDayKey";
  static constexpr const char* kCountValueKey = "AnaSpeedTrackCountDayVal";

  static std::shared_ptr<SpeedTrackHandler> getDefaultHandler();
  // Tests: a new handler, as a new run of the process.
  static void resetForTesting();

  std::shared_ptr<const NSSpeedMonitorSource> speedsource() const;
  void setSpeedsource(std::shared_ptr<const NSSpeedMonitorSource> source);
  int maxDaySpeedTrackCount() const;
  void setMaxDaySpeedTrackCount(int count);
  int daySpeedTrackcount() const;
  // The prober of the runs (the plain tracker at creation). A test puts a guard in front of it.
  void setTracker(std::shared_ptr<AnalyticsNetSpeedTest> tracker);

  bool speedTrackCheck();
  void startSpeedTest();
  // Values that are not strings are logged and skipped.
  bool testSpeedIp(const platform::Value& list);
  bool testSpeedDomain(const platform::Value& list);
  bool testSpeedHost(const platform::Value& list);

  bool loadSpeedCountData();
  bool persistSpeedCountData();
  void initResetDaySpeedTrackTimer(double seconds);
  void resetDaySpeedTrackSwitch();

  // The test time base: now in seconds since 1970, with the server's offset once known.
  static double testTimeBase();
  // Fills the identity's facts and the times, then hands the result to the record queue.
  static void completeResult(AnalyticsPersistObject& result, double timeBase);

 private:
  mutable std::recursive_mutex lock_;  // a run, the count
  mutable std::mutex settingsLock_;     // the source, the tracker, the maximum (a leaf)
  std::shared_ptr<const NSSpeedMonitorSource> speedsource_;
  std::shared_ptr<AnalyticsNetSpeedTest> tracker_ = UrlSpeedTracker::sharedInstance();
  int maxDaySpeedTrackCount_ = -1;
  std::string dayStr_;
  int daySpeedTrackcount_ = 0;
  bool countLoaded_ = false;
};
