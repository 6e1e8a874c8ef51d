#pragma once
// The probe results the analytics SDK delivered in the speed part (request type 2) of its mixed
// uploads (command 207), in arrival order ("analytics/speed", JSON), so that a test reads back
// what the probes measured. At most kCapacity results are kept; older ones go first.
//
// Any thread, under the log's lock.
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "analytics/speed/wire/speed_records.hpp"
#include "service/service_answer.hpp"

class AnalyticsSpeedLog {
 public:
  static constexpr size_t kCapacity = 10000;
  static constexpr const char* kPath = "analytics/speed";

  // The results of one request body; why it does not read when it does not (nothing is kept
  // then). Other commands and mixed bodies without a speed part keep nothing.
  std::optional<std::string> take(int command, const std::vector<char>& body);
  std::vector<speedmonitor::IpMonitor> ipResults() const;
  std::vector<speedmonitor::DomainMonitor> domainResults() const;
  // {"ip": [{"destIp", "destPort", "connectTime", "testTime", "resultCode", ...}, ...],
  //  "domain": [{"destDomain", "targetIp", "dnsTime", "tcpTime", "reqSendTime", "netWaitTime",
  //              "rspRecvTime", "testTime"}, ...]}
  ServiceAnswer answer() const;

 private:
  mutable std::mutex lock_;
  std::deque<speedmonitor::IpMonitor> ip_;
  std::deque<speedmonitor::DomainMonitor> domain_;
};
