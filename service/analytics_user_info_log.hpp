#pragma once
// The user-info uploads (command 110) the analytics SDK delivered: the identity and the launch
// summaries of each, in arrival order ("analytics/userinfo", JSON). At most kCapacity uploads
// are kept; older ones go first.
//
// Any thread, under the log's lock.
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "analytics/crash/ana_user_info_package.hpp"
#include "service/service_answer.hpp"

class AnalyticsUserInfoLog {
 public:
  static constexpr size_t kCapacity = 1000;
  static constexpr const char* kPath = "analytics/userinfo";
  static constexpr int kCommand = 110;

  // Keeps the body of a command 110; why it does not read when it does not.
  std::optional<std::string> take(int command, const std::vector<char>& body);
  std::vector<userinfo::UserInfoPackage> uploads() const;
  // {"uploads": [{"guid", "proceName", "mac", "type", "valueMap": {...},
  //               "summaryInfos": [{"startTime", "startType", "vop", "proc"}, ...]}, ...]}
  ServiceAnswer answer() const;

 private:
  mutable std::mutex lock_;
  std::deque<userinfo::UserInfoPackage> uploads_;
};
