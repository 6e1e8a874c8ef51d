#pragma once
// What the analytics uploads delivered: the events of each event upload (command 11) and of the
// event part (request type 1) of each mixed upload (command 207), kept in arrival order so that
// a test reads back exactly what the app sent ("analytics/events", JSON). At most kCapacity
// events are kept; older ones are dropped first and counted.
//
// Any thread, under the log's lock.
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "analytics/events/wire/event_records.hpp"
#include "service/service_answer.hpp"

struct ReceivedAnalyticsEvent {
  int command = 0;  // 11 or 207
  eventrecord::EventRecord record;
};

class AnalyticsEventLog {
 public:
  static constexpr size_t kCapacity = 10000;
  static constexpr const char* kPath = "analytics/events";

  // The events of one request body; why it does not read when it does not (nothing is kept
  // then). Other commands and other request types of a mixed body keep nothing.
  std::optional<std::string> take(int command, const std::vector<char>& body);
  std::vector<ReceivedAnalyticsEvent> events() const;
  size_t dropped() const;
  // {"dropped": n, "events": [{"command", "apn", "srcIp", "eventName", "isSuccess",
  // "packageSize", "elapse", "eventValue", "eventTime", "eventType"}, ...]}
  ServiceAnswer answer() const;

 private:
  mutable std::mutex lock_;
  std::deque<ReceivedAnalyticsEvent> events_;
  size_t dropped_ = 0;
};
