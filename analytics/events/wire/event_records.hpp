#pragma once
// The event records of the wire, in the SDK's copy of the tagged binary format: one event, and
// the list of events that an upload body carries (written at tag 0 straight into the body
// stream, without a head of its own). Values; any thread. Reading raises the copy's decode
// exception on malformed input.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analytics/net/common_packages.hpp"

namespace eventrecord {

struct EventRecord : analyticsrul::VsxStructBase {
  std::string apn;          // 0
  std::string srcIp;        // 1
  std::string eventName;    // 2
  bool isSuccess = true;    // 3: an 8-bit number
  int64_t packageSize = 0;  // 4
  int64_t elapse = 0;       // 5
  std::string eventValue;   // 6
  int64_t eventTime = 0;    // 7: milliseconds since 1970
  int32_t eventType = 0;    // 8, optional: 1 merged

  static std::string_view className() { return "eventrecord.EventRecord"; }
  void resetDefautlt() { *this = EventRecord(); }
  void readFrom(common::InStream& in);
  void writeTo(common::OutStream& out) const;
  bool operator==(const EventRecord&) const = default;
};

struct EventRecordPackage {
  std::vector<EventRecord> list;  // 0

  void readFrom(common::InStream& in) { in.read(list, 0, true); }
  void writeTo(common::OutStream& out) const { out.write(list, 0); }
};

// The events of an upload body; throws the copy's decode exception when it does not read.
std::vector<EventRecord> readEventList(const std::vector<char>& body);

}  // namespace eventrecord
