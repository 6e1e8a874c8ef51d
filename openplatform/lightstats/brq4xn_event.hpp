#pragma once
// The light analytics kit's events and their JSON form: the base fields every event carries, and
// the session event (2), the custom event (1000) and the account event (1001) with their own.
// An event is built on the facade's task queue and read on the store's or the uploader's: it is
// not changed once made.
#include <cstdint>
#include <memory>
#include <string>

#include "openplatform/lightstats/brq4xn_helper.hpp"
#include "platform/foundation/value.hpp"

// What every event's JSON takes from the device and the settings at the time it is written.
struct BRQ4XNEventContext {
  std::string mac;
  std::string deviceId;
  std::string ifa;
  std::string ifv;
  std::string appkey;

  static BRQ4XNEventContext current(const BRQ4XNEnv& env);
};

class BRQ4XNEvent {
 public:
  BRQ4XNEvent();  // ts = now
  virtual ~BRQ4XNEvent() = default;

  uint64_t ts = 0;
  uint64_t sid = 0;

  virtual int getType() const { return 0; }
  // Adds the kind's own fields.
  virtual void encode(platform::Value& dictionary) const {}
  std::string toJsonString(const BRQ4XNEventContext& context) const;
};

class BRQ4XNSessionEnv : public BRQ4XNEvent {
 public:
  BRQ4XNEnv env;
  std::string channel;
  std::string network;  // "WIFI", "CellNetwork" or "" (absent)
  std::optional<int64_t> userType;
  platform::Value cfg;  // the configuration versions held (null: absent)

  int getType() const override { return 2; }
  void encode(platform::Value& dictionary) const override;
};

class BRQ4XNCustomEvent : public BRQ4XNEvent {
 public:
  std::string eventID;
  platform::Value args;  // an array, or null
  platform::Value kvs;   // a dictionary, or null
  uint64_t duration = 0;

  int getType() const override { return 1000; }
  void encode(platform::Value& dictionary) const override;
};

class BRQ4XNAdditionEvent : public BRQ4XNEvent {
 public:
  std::string kx;

  int getType() const override { return 1001; }
  void encode(platform::Value& dictionary) const override;
};
