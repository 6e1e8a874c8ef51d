/*
 * Maps an event's fields to tag numbers; readFrom and writeTo must agree on number and type for
 * each field.
 */
#include "analytics/events/wire/event_records.hpp"

namespace eventrecord {

void EventRecord::readFrom(common::InStream& in) {
  // Tag 8 is optional: without this reset, a reused object would keep its earlier eventType when
  // the tag is absent.
  resetDefautlt();
  in.read(apn, 0, true);
  in.read(srcIp, 1, true);
  in.read(eventName, 2, true);
  char success = 1;
  in.read(success, 3, true);
  isSuccess = success != 0;
  in.read(packageSize, 4, true);
  in.read(elapse, 5, true);
  in.read(eventValue, 6, true);
  in.read(eventTime, 7, true);
  in.read(eventType, 8, false);
}

void EventRecord::writeTo(common::OutStream& out) const {
  out.write(apn, 0);
  out.write(srcIp, 1);
  out.write(eventName, 2);
  // Written as a char to match the 8-bit read of tag 3.
  out.write(static_cast<char>(isSuccess ? 1 : 0), 3);
  out.write(packageSize, 4);
  out.write(elapse, 5);
  out.write(eventValue, 6);
  out.write(eventTime, 7);
  out.write(eventType, 8);
}

std::vector<EventRecord> readEventList(const std::vector<char>& body) {
  common::InStream in(body.data(), body.size());
  EventRecordPackage package;
  package.readFrom(in);
  return package.list;
}

}  // namespace eventrecord
