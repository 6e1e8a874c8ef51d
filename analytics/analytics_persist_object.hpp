#pragma once
// The base of every record the SDK keeps between runs, and the register from persist type to
// record kind. A record kind overrides encodeData / setEncodeData with its own encoding; the
// store keeps the base's fields in columns of their own. Records are used by one thread at a
// time; the register is any thread.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/foundation/data.hpp"

// The record's content as bytes, and filling a record from such bytes.
class AnalyticsPersistEncoding {
 public:
  virtual ~AnalyticsPersistEncoding() = default;
  virtual std::optional<platform::Data> encodeData() const = 0;
  virtual bool setEncodeData(platform::ByteView data) = 0;
};

class AnalyticsPersistObject : public AnalyticsPersistEncoding {
 public:
  int32_t id() const { return id_; }
  void setId(int32_t id) { id_ = id; }
  int64_t time() const { return time_; }
  void setTime(int64_t time) { time_ = time; }
  int32_t encLength() const { return encLength_; }
  void setEncLength(int32_t length) { encLength_ = length; }
  int priority() const { return priority_; }
  void setPriority(int priority) { priority_ = priority; }
  int type() const { return type_; }
  void setType(int type) { type_ = type; }
  int64_t md5() const { return md5_; }
  void setMd5(int64_t md5) { md5_ = md5; }
  int count() const { return count_; }
  void setCount(int count) { count_ = count; }

  // The base has no content.
  std::optional<platform::Data> encodeData() const override { return std::nullopt; }
  bool setEncodeData(platform::ByteView) override { return true; }

 private:
  int32_t id_ = 0;
  int64_t time_ = 0;
  int32_t encLength_ = 0;
  int priority_ = 0;
  int type_ = 0;
  int64_t md5_ = 0;
  int count_ = 0;
};

using AnalyticsPersistObjects = std::vector<std::shared_ptr<AnalyticsPersistObject>>;

// Persist types the SDK registers, by the record kinds that use them.
enum AnalyticsPersistType : int {
  AnaPersistTypeIPMonitor = 0,
  AnaPersistTypeDomainMonitor = 1,
  AnaPersistTypeEventRecord = 2,
  AnaPersistTypeExpUpload = 3,
  AnaPersistTypeHostMonitor = 5,
  AnaPersistTypeSummaryInfo = 30,
  AnaPersistTypeSummaryInfoOther = 40,
  AnaPersistTypeEarlyEventRecord = 41,
  AnaPersistTypeLocalStrategy = 200,
  AnaPersistTypeSpeedMonitorSource = 201,
  AnaPersistTypeEventStrategy = 202,
  AnaPersistTypeCrashStrategy = 203,
};

class AnalyticsPersistObjectRegister {
 public:
  using Factory = std::function<std::shared_ptr<AnalyticsPersistObject>()>;

  static AnalyticsPersistObjectRegister& sharedInstance();

  // The first registration of a type wins.
  void registPersisteObjectType(Factory factory, int key);
  template <class Record>
  void registPersisteObjectType(int key) {
    registPersisteObjectType([] { return std::make_shared<Record>(); }, key);
  }
  // The factory of a type, or nothing.
  Factory getPersistObjectType(int key) const;
  std::vector<int> getRegistedTypes() const;

  // Tests: forget every registration.
  void resetForTesting();

 private:
  mutable std::mutex mutex_;
  std::map<int, Factory> types_;
};
