/*
 * Parses user-info uploads into a bounded queue and renders the queue as JSON on demand. Parsing
 * happens before the lock is taken, and the JSON is built from a copy, so neither holds up another
 * thread for long.
 */
#include "service/analytics_user_info_log.hpp"

#include <exception>

#include "platform/foundation/json.hpp"
#include "platform/foundation/value.hpp"

std::optional<std::string> AnalyticsUserInfoLog::take(int command, const std::vector<char>& body) {
  // Another command is no error: the upload handler offers each decoded request here, and nullopt
  // tells it there is nothing to refuse.
  if (command != kCommand) return std::nullopt;
  // A local package takes the parse, so a body that throws midway leaves the queue untouched.
  userinfo::UserInfoPackage package;
  try {
    common::InStream in(body.data(), body.size());
    package.readFrom(in);
  } catch (const std::exception& exception) {
    return std::string("the user-info body does not read: ") + exception.what();
  }
  std::lock_guard lock(lock_);
  // Dropping before adding keeps the bound: at 1000 entries the oldest goes and the new one makes
  // 1000 again.
  if (uploads_.size() == kCapacity) uploads_.pop_front();
  uploads_.push_back(std::move(package));
  return std::nullopt;
}

std::vector<userinfo::UserInfoPackage> AnalyticsUserInfoLog::uploads() const {
  std::lock_guard lock(lock_);
  return {uploads_.begin(), uploads_.end()};
}

ServiceAnswer AnalyticsUserInfoLog::answer() const {
  platform::Value list = platform::Value::array();
  // uploads() takes the lock itself; holding it here as well would deadlock, since std::mutex is
  // not recursive.
  for (const auto& upload : uploads()) {
    platform::Value item = platform::Value::dictionary();
    item.set("guid", upload.guid);
    item.set("proceName", upload.proceName);
    item.set("mac", upload.mac);
    item.set("type", static_cast<int64_t>(upload.type));
    platform::Value values = platform::Value::dictionary();
    for (const auto& [key, bytes] : upload.valueMap) values.set(key, std::string(bytes.begin(), bytes.end()));
    item.set("valueMap", std::move(values));
    platform::Value summaries = platform::Value::array();
    for (const auto& summary : upload.summaryInfos) {
      summaries.push(platform::Value::dictionary({{"startTime", static_cast<int64_t>(summary.startTime)},
                                                  {"startType", static_cast<int64_t>(summary.startType)},
                                                  {"vop", summary.vop},
                                                  {"proc", summary.proc}}));
    }
    item.set("summaryInfos", std::move(summaries));
    list.push(std::move(item));
  }
  platform::Value reply = platform::Value::dictionary();
  reply.set("uploads", std::move(list));
  const auto text = platform::writeJSON(reply);
  if (!text.ok()) return ServiceAnswer::dataError("the user-info log does not write as JSON");
  return ServiceAnswer::ok("application/json", std::vector<uint8_t>(text.value().begin(), text.value().end()));
}
