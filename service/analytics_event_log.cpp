/*
 * Decodes uploaded analytics events and gives them back as JSON. take() reads a body into a local
 * list and only then appends to the shared queue, pushing out the oldest events once it is full.
 * answer() works on copies obtained through events() and dropped(), so the JSON is built without
 * holding the lock.
 */
#include "service/analytics_event_log.hpp"

#include <exception>
#include <map>

#include "platform/foundation/json.hpp"
#include "platform/foundation/value.hpp"

namespace {

constexpr int kEventUpload = 11;
constexpr int kMixedUpload = 207;
constexpr int kEventRequestType = 1;

}  // namespace

std::optional<std::string> AnalyticsEventLog::take(int command, const std::vector<char>& body) {
  if (command != kEventUpload && command != kMixedUpload) return std::nullopt;
  std::vector<eventrecord::EventRecord> records;
  // Decoding runs before the lock is taken: a body that fails halfway adds nothing, and other
  // threads do not wait for it.
  try {
    if (command == kEventUpload) {
      records = eventrecord::readEventList(body);
    } else {
      common::InStream in(body.data(), body.size());
      std::map<int, std::vector<char>> mix;
      in.read(mix, 0, true);
      // A mixed body without events is no error; records stays empty and nothing is added.
      if (const auto events = mix.find(kEventRequestType); events != mix.end()) {
        records = eventrecord::readEventList(events->second);
      }
    }
  } catch (const std::exception& exception) {
    return std::string("the event body does not read: ") + exception.what();
  }
  std::lock_guard lock(lock_);
  for (auto& record : records) {
    // Checked before each push, so the queue never exceeds kCapacity. With 9999 events held and
    // three arriving, the first fits and the other two each push one out, raising dropped_ by two.
    if (events_.size() == kCapacity) {
      events_.pop_front();
      ++dropped_;
    }
    events_.push_back({command, std::move(record)});
  }
  return std::nullopt;
}

std::vector<ReceivedAnalyticsEvent> AnalyticsEventLog::events() const {
  std::lock_guard lock(lock_);
  return {events_.begin(), events_.end()};
}

size_t AnalyticsEventLog::dropped() const {
  std::lock_guard lock(lock_);
  return dropped_;
}

ServiceAnswer AnalyticsEventLog::answer() const {
  platform::Value list = platform::Value::array();
  for (const auto& [command, r] : events()) {
    platform::Value event = platform::Value::dictionary();
    event.set("command", command);
    event.set("apn", r.apn);
    event.set("srcIp", r.srcIp);
    event.set("eventName", r.eventName);
    event.set("isSuccess", r.isSuccess);
    event.set("packageSize", r.packageSize);
    event.set("elapse", r.elapse);
    event.set("eventValue", r.eventValue);
    event.set("eventTime", r.eventTime);
    event.set("eventType", r.eventType);
    list.push(std::move(event));
  }
  platform::Value reply = platform::Value::dictionary();
  // dropped() takes the lock itself, and std::mutex is not recursive, so answer() must not hold it
  // here.
  reply.set("dropped", static_cast<int64_t>(dropped()));
  reply.set("events", std::move(list));
  const auto text = platform::writeJSON(reply);
  if (!text.ok()) return ServiceAnswer::dataError("the event log does not write as JSON");
  return ServiceAnswer::ok("application/json", std::vector<uint8_t>(text.value().begin(), text.value().end()));
}
