#pragma once
// One event as the SDK keeps it: a stored record (persist type 2, or 41 for an event recorded
// before any strategy was known) whose stored bytes are its eventrecord::EventRecord; `params`
// lives in memory only (the merge counters and the parameters of merged events). And the upload
// body that carries a list of them (request type 1). One thread at a time.
#include <cstdint>
#include <memory>
#include <string>

#include "analytics/analytics_persist_object.hpp"
#include "analytics/events/wire/event_records.hpp"
#include "analytics/net/ana_body_protocols.hpp"
#include "analytics/upload/ana_package_elements.hpp"
#include "platform/foundation/value.hpp"

class NSEventRecord : public AnalyticsPersistObject {
 public:
  NSEventRecord();
  // A record with those values, persist type 2 and priority 2.
  static std::shared_ptr<NSEventRecord> initWithEName(std::string eventName, std::string eventValue, std::string apn,
                                                      std::string srcIp, int64_t eventTime, int64_t elapse,
                                                      int64_t packageSize, bool isSuccess);

  void createKIBModel(eventrecord::EventRecord& record) const;
  void initWithKIBModel(const eventrecord::EventRecord& record);
  std::optional<platform::Data> encodeData() const override;
  // Raises the copy's decode exception on a malformed record (the store catches it).
  bool setEncodeData(platform::ByteView data) override;

  std::string apn;
  std::string srcIp;
  std::string eventName;
  std::string eventValue;
  int64_t eventTime = 0;
  int8_t isSuccess = 1;
  int64_t elapse = 0;
  int64_t packageSize = 0;
  int32_t eventType = 0;
  platform::Value params;  // a dictionary, or null
};

class NSEventRecordPackage : public AnaNSObjTransToVsxBufferProtocol, public AnaPackageElements {
 public:
  // Keeps the event records of `elements`, in order; an empty list changes nothing.
  void addPkgElements(const AnalyticsPersistObjects& elements) override;
  AnalyticsPersistObjects getPkgElements() const override;
  bool setDataToBuffer(common::OutStream& out) const override;
  void createKIBModel(eventrecord::EventRecordPackage& package) const;

  std::vector<std::shared_ptr<NSEventRecord>> list;
};
