#pragma once
// Turns the traffic reports into events of the event store: one accumulating record per network
// kind ("hmw_upload_nowifi_consumed" under the fixed id -1, "hmw_upload_wifi_consumed" under -2;
// bytes sent, exchanges and the first exchange's time in its parameters, bytes received as its
// size), replaced in place at each exchange until the mixed upload takes it, after which the next
// exchange starts a new one; and "hmw_upload_maxdayflow_reached" into the real-time buffer when
// the day's budget is passed. Events are made only while the event module is on.
//
// Any thread: the per-kind state under the recorder's lock.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "analytics/net/communicate_method.hpp"

class NSEventRecord;

class AnaNetFlowEventRecorder : public AnaCommunicationNetFlowDelegate,
                                public std::enable_shared_from_this<AnaNetFlowEventRecorder> {
 public:
  static constexpr int32_t kCellularEventId = -1;
  static constexpr int32_t kWiFiEventId = -2;

  static std::shared_ptr<AnaNetFlowEventRecorder> sharedInstance();
  static void resetForTesting();

  bool enable(bool enabled);
  bool enabled() const;
  bool clean(bool isWiFi);
  bool checkNetFlowEvent(bool isWiFi);
  void onNetFlowHappened(const std::string& url, const std::string& status, long elapseSeconds, bool isWiFi,
                         long upFlowBytes, long downFlowBytes, double reqTime) override;
  void onDayNetFlowOverload(const std::string& day, int32_t counts, long upFlow, long downFlow) override;

 private:
  struct Kind {
    std::shared_ptr<NSEventRecord> event;
    int64_t startTime = 0;
    int32_t count = 0;
    int32_t upFlow = 0;
    int32_t downFlow = 0;
  };
  Kind& kind(bool isWiFi) { return isWiFi ? wifi_ : cellular_; }

  mutable std::mutex lock_;
  bool enabled_ = false;
  Kind cellular_;
  Kind wifi_;
};
