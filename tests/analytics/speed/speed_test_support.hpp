#pragma once
// Shared pieces of the speed tests: a guard in front of the probes that refuses (and fails the
// test on) any target that is not on 127.0.0.1, so no test ever dials another address, and the
// exact request a domain or host probe writes.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "analytics/ana_network_util.hpp"
#include "analytics/speed/url_speed_tracker.hpp"

namespace speedtest {

inline bool isLoopback(const std::string& address) { return address == "127.0.0.1"; }

// Probes through the plain tracker only targets on 127.0.0.1; anything else is refused, never
// dialled, and fails the test. Counts the probes it let through.
class LoopbackOnlyTracker : public AnalyticsNetSpeedTest {
 public:
  std::shared_ptr<NSIPMonitor> testIPConnection(const NSIPSource& source, platform::Error* error) override {
    if (!allowed(source.ip.value_or(""))) return nullptr;
    return UrlSpeedTracker::sharedInstance()->testIPConnection(source, error);
  }
  std::shared_ptr<NSDomainMonitor> testDomainConnection(const NSDomainSource& source, platform::Error* error) override {
    if (!allowed(AnaNetworkUtil::hostOfURL(source.url.value_or("")))) return nullptr;
    return UrlSpeedTracker::sharedInstance()->testDomainConnection(source, error);
  }
  std::shared_ptr<NSHostMonitor> testHostConnection(const NSHostSource& source, platform::Error* error) override {
    if (!allowed(source.ip.value_or("")) || !allowed(AnaNetworkUtil::hostOfURL(source.host.value_or("")))) return nullptr;
    return UrlSpeedTracker::sharedInstance()->testHostConnection(source, error);
  }
  std::vector<std::string> refused() const {
    std::lock_guard lock(mutex_);
    return refused_;
  }
  // A test of the guard itself expects refusals.
  void setFailOnRefusal(bool fail) {
    std::lock_guard lock(mutex_);
    failOnRefusal_ = fail;
  }
  int probed() const {
    std::lock_guard lock(mutex_);
    return probed_;
  }

 private:
  bool allowed(const std::string& address) {
    std::lock_guard lock(mutex_);
    if (!isLoopback(address)) {
      refused_.push_back(address);
      if (failOnRefusal_) ADD_FAILURE() << "a speed target off 127.0.0.1 was refused: " << address;
      return false;
    }
    ++probed_;
    return true;
  }
  mutable std::mutex mutex_;
  std::vector<std::string> refused_;
  int probed_ = 0;
  bool failOnRefusal_ = true;
};

inline std::string probeRequest(const std::string& target, const std::string& host) {
  return "GET " + target + "  HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
}

}  // namespace speedtest
