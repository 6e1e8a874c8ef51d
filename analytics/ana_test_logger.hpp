#pragma once
// A switchable test logger that keeps nothing; nothing in the SDK uses it. Any thread.
#include <atomic>
#include <string_view>

class AnaTestLogger {
 public:
  static AnaTestLogger& sharedInstance();
  void enable(bool on) { enabled_ = on; }
  bool isEnabled() const { return enabled_; }
  void appendLog(std::string_view) {}

 private:
  std::atomic<bool> enabled_{false};
};
