/*
 * Holds the kit's shared settings; text getters hand out copies made under the lock, so a caller
 * never reads a string while another thread replaces it.
 */
#include "openplatform/lightstats/brq4xn_config.hpp"

#include "platform/foundation/never_destroyed.hpp"

// Never destroyed, so references to it stay valid while the process exits.
BRQ4XNConfig& BRQ4XNConfig::getInstance() {
  static platform::NeverDestroyed<BRQ4XNConfig> instance;
  return *instance;
}

std::string BRQ4XNConfig::channel() const {
  std::lock_guard lock(mutex_);
  return channel_;
}

void BRQ4XNConfig::setChannel(std::string channel) {
  std::lock_guard lock(mutex_);
  channel_ = std::move(channel);
}

std::string BRQ4XNConfig::appkey() const {
  std::lock_guard lock(mutex_);
  return appkey_;
}

void BRQ4XNConfig::setAppkey(std::string appkey) {
  std::lock_guard lock(mutex_);
  appkey_ = std::move(appkey);
}

std::string BRQ4XNConfig::kx() const {
  std::lock_guard lock(mutex_);
  return kx_;
}

void BRQ4XNConfig::setKx(std::string kx) {
  std::lock_guard lock(mutex_);
  kx_ = std::move(kx);
}

// Repeats the initial values of the header, so a changed default must be changed in both places.
// The reset is not one atomic step: another thread can see some settings reset and others not.
void BRQ4XNConfig::resetForTesting() {
  statEnable = true;
  debugEnable = false;
  sessionTimeoutSecs = 30;
  maxLoadEventCount = 30;
  maxSendRetryCount = 3;
  minBatchReportCount = 30;
  maxStoreEventCount = 1024;
  sendPeriodMinutes = 1440;
  reportStrategy = 3;
  maxParallelTimingEvents = 1024;
  smartReporting = true;
  autoExceptionCaught = true;
  std::lock_guard lock(mutex_);
  channel_ = "appstore";
  appkey_.clear();
  kx_.clear();
}
