#pragma once
// The event handler: the seven ways to record an event (into the record queue, the merging
// record queue or the real-time buffer; ordinary, temporary or merged), the daily traffic limit
// that refuses them all, the parameter text of an event (`eventValue`) and the rules that fold
// repeated events of one name into one record.
//
// Stateless; any thread. The queues and buffers it hands records to lock themselves.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analytics/ana_local_data_record_interface.hpp"
#include "analytics/events/ns_event_record.hpp"
#include "platform/foundation/value.hpp"

// The reserved parameters of a merged record.
inline constexpr const char* kMergeUpdateTime = "hmwUT";
inline constexpr const char* kMergeEventCount = "hmwEC";
inline constexpr const char* kMergeTotalElapse = "hmwTE";
inline constexpr const char* kMergeTotalSize = "hmwTS";
inline constexpr const char* kMergeFailCount = "hmwFC";
inline constexpr const char* kMergeFailElapse = "hmwFE";
inline constexpr const char* kMergeFailSize = "hmwFS";

class EventRecordHandler {
 public:
  static std::shared_ptr<EventRecordHandler> getDefaultHandler();
  // Whether the day's traffic limit holds events back (the traffic recorder installs it; none:
  // never).
  static void setDayFlowRetainedProvider(std::function<bool()> provider);

  // Into the record queue, persist type 2 (41 for the temporary form), priority 2.
  bool recordUserEvent(const std::string& name, bool isSucceed, int32_t elapse, int32_t size,
                       const platform::Value& params);
  bool recordTempUserEvent(const std::string& name, bool isSucceed, int32_t elapse, int32_t size,
                           const platform::Value& params);
  // Into the real-time buffer, priority 1; the immediate form empties the buffer at once.
  bool recordUserEventAndUpload(const std::string& name, bool isSucceed, int32_t elapse, int32_t size,
                                const platform::Value& params);
  bool recordUserEventAndImmediateUpload(const std::string& name, bool isSucceed, int32_t elapse, int32_t size,
                                         const platform::Value& params);
  // Merged records (eventType 1, priority 1), their parameters kept in `params`.
  bool recordAndMergeUserEvent(const std::string& name, bool isSucceed, int32_t elapse, int32_t size,
                               const platform::Value& params);
  bool recordAndMergeTempUserEvent(const std::string& name, bool isSucceed, int32_t elapse, int32_t size,
                                   const platform::Value& params);
  bool recordAndMergeUserEventAndUpload(const std::string& name, bool isSucceed, int32_t elapse, int32_t size,
                                        const platform::Value& params);

  // Fills `record`; false (and the log line) when the name is empty.
  bool createRecordObject(NSEventRecord& record, const std::string& name, bool isSucceed, int64_t elapse,
                          int64_t size, const platform::Value& params);
  // The parameter text: identity items, then the parameters in their order, then "prod_ver".
  std::string createEventResultFromParam(const platform::Value& params);
  // Appends "key=value&", the value escaped when asked; nothing when either is empty.
  static void appendStringWithUrlEncoding(std::string& text, const std::optional<std::string>& value,
                                          const std::optional<std::string>& key, bool encode);

  bool initMergeEvent(NSEventRecord* event);
  bool mergeEvent(NSEventRecord* kept, const NSEventRecord* newer);

  static const std::vector<std::string>& reservedKeys();

 private:
  enum class Target { Queue, MergingQueue, RealTime, RealTimeNow, MergingRealTime };
  bool record(Target target, int type, int priority, bool merged, const std::string& name, bool isSucceed,
              int32_t elapse, int32_t size, const platform::Value& params);
};

// The merging record queue's view of event records, backed by the handler.
class EventRecordMerger : public AnaEventMerger {
 public:
  std::optional<std::string> eventNameOf(const AnalyticsPersistObject& record) const override;
  void mergeEvent(AnalyticsPersistObject& queued, const AnalyticsPersistObject& newer) override;
  void initMergeEvent(AnalyticsPersistObject& record) override;
};

// The text "%@" makes of a parameter value: numbers in decimal, texts as they are.
std::string eventParamText(const platform::Value& value);
