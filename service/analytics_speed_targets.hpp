#pragma once
// What the analytics SDK's speed probes reach on this service, all on 127.0.0.1: a quick page
// ("analytics/speed/quick"), a slow one ("analytics/speed/slow?ms=N", answered after N
// milliseconds, 400 by default, at most 3000) and a port that refuses every connection (a socket
// bound to it that never listens, so nothing else can take the port while the service runs). The
// speed strategy (reply 303) names them: the two pages as domain targets and the refusing port
// as an IP target.
//
// Any thread; the slow page holds its worker for its delay.
#include <cstdint>
#include <optional>
#include <string>

#include "analytics/speed/wire/speed_records.hpp"
#include "service/service_answer.hpp"
#include "service/service_request.hpp"

class AnalyticsSpeedTargets {
 public:
  static constexpr const char* kQuickPath = "analytics/speed/quick";
  static constexpr const char* kSlowPath = "analytics/speed/slow";
  static constexpr int kDefaultSlowMilliseconds = 400;
  static constexpr int kMaxSlowMilliseconds = 3000;

  AnalyticsSpeedTargets();
  ~AnalyticsSpeedTargets();
  AnalyticsSpeedTargets(const AnalyticsSpeedTargets&) = delete;
  AnalyticsSpeedTargets& operator=(const AnalyticsSpeedTargets&) = delete;

  static bool handlesPath(const std::string& path) { return path == kQuickPath || path == kSlowPath; }
  ServiceAnswer answer(const ServiceRequest& request) const;
  // The port that refuses; 0 when none could be reserved (the strategy then names no IP target).
  int refusingPort() const { return refusingPort_; }
  // The targets under the service's own address ("http://127.0.0.1:PORT/"); without one, only
  // the refusing port.
  strategy::SpeedMonitorSource source(const std::string& baseAddress) const;

 private:
  int socket_ = -1;
  int refusingPort_ = 0;
};
