/*
 * Converts events between the in-memory object, the eventrecord struct and bytes. createKIBModel
 * and initWithKIBModel are the two halves of the field mapping: a stored record goes through them
 * in encodeData and setEncodeData, and an upload package uses the first for each event in its
 * list. A new field must be added to both halves, or it is lost on reload.
 */
#include "analytics/events/ns_event_record.hpp"

#include <vector>

NSEventRecord::NSEventRecord() {
  setType(AnaPersistTypeEventRecord);
  setPriority(2);
}

std::shared_ptr<NSEventRecord> NSEventRecord::initWithEName(std::string eventName, std::string eventValue,
                                                            std::string apn, std::string srcIp, int64_t eventTime,
                                                            int64_t elapse, int64_t packageSize, bool isSuccess) {
  auto record = std::make_shared<NSEventRecord>();
  record->eventName = std::move(eventName);
  record->eventValue = std::move(eventValue);
  record->apn = std::move(apn);
  record->srcIp = std::move(srcIp);
  record->eventTime = eventTime;
  record->elapse = elapse;
  record->packageSize = packageSize;
  record->isSuccess = isSuccess ? 1 : 0;
  return record;
}

void NSEventRecord::createKIBModel(eventrecord::EventRecord& record) const {
  record.apn = apn;
  record.srcIp = srcIp;
  record.eventName = eventName;
  record.isSuccess = isSuccess != 0;
  record.packageSize = packageSize;
  record.elapse = elapse;
  record.eventValue = eventValue;
  record.eventTime = eventTime;
  record.eventType = eventType;
}

// Leaves `params`, type and priority alone, as the struct has no place for them. A merged event
// read back therefore has its counters only inside eventValue.
void NSEventRecord::initWithKIBModel(const eventrecord::EventRecord& record) {
  apn = record.apn;
  srcIp = record.srcIp;
  eventName = record.eventName;
  isSuccess = record.isSuccess ? 1 : 0;
  packageSize = record.packageSize;
  elapse = record.elapse;
  eventValue = record.eventValue;
  eventTime = record.eventTime;
  eventType = record.eventType;
}

std::optional<platform::Data> NSEventRecord::encodeData() const {
  eventrecord::EventRecord record;
  createKIBModel(record);
  std::vector<char> bytes;
  analyticsrul::structToBytes(record, bytes);
  return platform::Data(bytes.begin(), bytes.end());
}

// Decodes into a local struct first, so an exception on malformed bytes leaves this object as it
// was.
bool NSEventRecord::setEncodeData(platform::ByteView data) {
  eventrecord::EventRecord record;
  analyticsrul::bytesToStruct(record, std::span(reinterpret_cast<const char*>(data.data()), data.size()),
                              analyticsrul::VsxErrorPolicy::Raise);
  initWithKIBModel(record);
  return true;
}

void NSEventRecordPackage::addPkgElements(const AnalyticsPersistObjects& elements) {
  if (elements.empty()) return;
  // The new elements replace the old list. Elements that are not events are dropped, so the list
  // can end up shorter than the input, or empty.
  list.clear();
  for (const auto& element : elements) {
    if (auto event = std::dynamic_pointer_cast<NSEventRecord>(element)) list.push_back(std::move(event));
  }
}

AnalyticsPersistObjects NSEventRecordPackage::getPkgElements() const { return {list.begin(), list.end()}; }

bool NSEventRecordPackage::setDataToBuffer(common::OutStream& out) const {
  eventrecord::EventRecordPackage package;
  createKIBModel(package);
  package.writeTo(out);
  return true;
}

void NSEventRecordPackage::createKIBModel(eventrecord::EventRecordPackage& package) const {
  package.list.clear();
  package.list.reserve(list.size());
  for (const auto& event : list) {
    event->createKIBModel(package.list.emplace_back());
  }
}
