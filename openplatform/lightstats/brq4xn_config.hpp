#pragma once
// The light analytics kit's settings (`BRQ4XNConfig`) with their defaults. Any thread: numbers and
// switches are atomic, texts under a lock.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class BRQ4XNConfig {
 public:
  static BRQ4XNConfig& getInstance();

  std::atomic<bool> statEnable = true;
  std::atomic<bool> debugEnable = false;
  std::atomic<uint32_t> sessionTimeoutSecs = 30;
  std::atomic<uint32_t> maxLoadEventCount = 30;
  std::atomic<uint32_t> maxSendRetryCount = 3;
  std::atomic<uint32_t> minBatchReportCount = 30;
  std::atomic<uint32_t> maxStoreEventCount = 1024;
  std::atomic<uint32_t> sendPeriodMinutes = 1440;
  std::atomic<int32_t> reportStrategy = 3;
  std::atomic<uint32_t> maxParallelTimingEvents = 1024;
  std::atomic<bool> smartReporting = true;
  std::atomic<bool> autoExceptionCaught = true;

  std::string channel() const;
  void setChannel(std::string channel);
  std::string appkey() const;
  void setAppkey(std::string appkey);
  std::string kx() const;
  void setKx(std::string kx);

  // Back to the defaults (tests).
  void resetForTesting();

 private:
  mutable std::mutex mutex_;
  std::string channel_ = "appstore";
  std::string appkey_;
  std::string kx_;
};
