#pragma once
// Counts the traffic the SDK causes itself: bytes sent, bytes received and exchanges, for the
// current local day and month, Wi-Fi and cellular apart (the reporter says which: the platform's
// reachability at the exchange). The counters live in the user defaults ("AnaNetFlowDay…",
// "AnaNetFlowMonth…"; a counter of 0 is not written) and belong to the day and month in their
// texts; a new day or month starts its counters at 0 and drops the old stored ones.
//
// The day's budget: once today's cellular bytes sent pass `maxDayFlow` (2 MiB by default), the
// listener hears of the overload once and `dayFlowRetained` holds new events back until the next
// local midnight (a timer on the main run loop) — or, at load, when the stored day is already
// over it. Without a listener the budget is not enforced.
//
// Any thread: reports arrive on request-queue threads and speed-probe threads; loading, storing,
// clearing and counting run under the recorder's lock, and the listener is called after it.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "analytics/net/communicate_method.hpp"

struct AnaNetFlowCounters {
  int32_t toDayFlow = 0, toDayDownFlow = 0, todayCount = 0;
  int32_t toDayWiFiFlow = 0, toDayDownWiFiFlow = 0, todayWifiCount = 0;
  int32_t totalFlow = 0, totalDownFlow = 0, totalCount = 0;
  int32_t totalWiFiFlow = 0, totalDownWiFiFlow = 0, totalWifiCount = 0;
  std::string dayStr;
  std::string monthStr;
};

class AnaNetFlowRecorder : public AnaCommunicationNetFlowDelegate,
                           public std::enable_shared_from_this<AnaNetFlowRecorder> {
 public:
  static constexpr int32_t kDefaultMaxDayFlow = 2097152;

  static std::shared_ptr<AnaNetFlowRecorder> sharedInstance();
  // Plugs the recorder into the SDK: the start switches it on when the SDK's own monitoring is
  // on, the event handler asks it for the day's budget, and the traffic events hear it.
  static void registerWithSDK();
  // Tests: a new recorder, as a new run of the process (nothing registered).
  static void resetForTesting();

  bool enable(bool enabled);
  void setOtherNotifier(std::shared_ptr<AnaCommunicationNetFlowDelegate> listener);
  bool loadData();
  bool persistData();
  bool clean();
  bool cleanPersistData();
  void onNetFlowHappened(const std::string& url, const std::string& status, long elapseSeconds, bool isWiFi,
                         long upFlowBytes, long downFlowBytes, double reqTime) override;
  void initResetDayFlowTimer(double seconds);
  void resetDayFlowSwitch();

  int32_t maxDayFlow() const;
  void setMaxDayFlow(int32_t bytes);
  bool dayFlowRetained() const;
  void setDayFlowRetained(bool retained);
  bool enabled() const;
  void setEnabled(bool enabled);
  AnaNetFlowCounters counters() const;
  // Sent plus received on both networks.
  int32_t monthTotal() const;
  int32_t todayTotal() const;

 private:
  void loadLocked();
  void persistLocked();
  // Clears the held-back flag at the next local midnight (a timer of the main run loop).
  void scheduleDayFlowReset();

  mutable std::mutex lock_;
  AnaNetFlowCounters c_;
  bool enabled_ = false;
  int32_t maxDayFlow_ = kDefaultMaxDayFlow;
  bool dayFlowRetained_ = false;
  bool loaded_ = false;
  std::shared_ptr<AnaCommunicationNetFlowDelegate> listener_;
};
