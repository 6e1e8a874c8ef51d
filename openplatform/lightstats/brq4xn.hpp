#pragma once
// The light analytics kit's facade. `BRQ4XN` offers the class methods the SDK calls, forwarding to
// the process's `BRQ4XNCore`, which keeps the session (an id, the last activity, the end of its
// local day), the open timed events and whether the account event went out, and decides for each
// event, by the report strategy and the network, whether it is sent at once or stored for later.
//
// Public calls come on the caller's thread (the main thread in the product) and touch the session
// there under a lock; each event's decision runs on the core's serial task queue; the store and
// the uploader have queues of their own. A core is held by a shared pointer: an upload's answer
// reaches it only while it exists.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "openplatform/lightstats/brq4xn_event.hpp"
#include "openplatform/lightstats/brq4xn_serial_queue.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/value.hpp"

class BRQ4XNStore;
class BRQ4XNDispatcher;

class BRQ4XNCore : public std::enable_shared_from_this<BRQ4XNCore> {
 public:
  static constexpr std::string_view kDataSentDefaultsKey = "BRQ4XN_SDK_DATA_SENT_TS";

  BRQ4XNCore(std::shared_ptr<BRQ4XNStore> store, std::shared_ptr<BRQ4XNDispatcher> dispatcher,
             std::shared_ptr<BRQ4XNHelper> helper);
  ~BRQ4XNCore();

  BRQ4XNSerialQueue& taskQueue() { return taskQueue_; }
  const std::shared_ptr<BRQ4XNStore>& store() const { return store_; }
  const std::shared_ptr<BRQ4XNHelper>& helper() const { return helper_; }

  uint64_t touchSession(bool resume);
  void stopSession();
  uint64_t sessionId() const;
  void checkAccountEvent(bool forced);

  void trackCustomEvent(const std::string& eventId, const platform::Value& args);
  void trackCustomKeyValueEvent(const std::string& eventId, const platform::Value& props);
  void trackCustomEventBegin(const std::string& eventId, const platform::Value& args);
  void trackCustomEventEnd(const std::string& eventId, const platform::Value& args);
  void trackCustomKeyValueEventBegin(const std::string& eventId, const platform::Value& props);
  void trackCustomKeyValueEventEnd(const std::string& eventId, const platform::Value& props);
  void reportKX(const std::string& account);

  // Hands an event to the task queue for its decision.
  void dispatch(std::shared_ptr<BRQ4XNEvent> event);

  // The keys of timed events.
  static std::string timedKey(const std::string& eventId, const platform::Value& args);
  static std::string timedKeyValueKey(const std::string& eventId, const platform::Value& props);

 private:
  uint64_t startNewSession(uint64_t now);  // with sessionMutex_ held
  void openTimed(const std::string& key);
  std::optional<uint64_t> closeTimed(const std::string& key);
  void decide(const std::shared_ptr<BRQ4XNEvent>& event);
  void storeEvent(const std::shared_ptr<BRQ4XNEvent>& event, std::function<void()> done = {});

  std::shared_ptr<BRQ4XNStore> store_;
  std::shared_ptr<BRQ4XNDispatcher> dispatcher_;
  std::shared_ptr<BRQ4XNHelper> helper_;
  mutable std::mutex sessionMutex_;
  uint64_t sessionId_ = 0;
  uint64_t lastActivity_ = 0;
  uint64_t dayEnd_ = 0;
  bool accountEventSent_ = false;
  std::map<std::string, uint64_t> timedEvents_;
  BRQ4XNSerialQueue taskQueue_{"BRQ4XNTaskQueue"};
  std::vector<platform::ObserverToken> observers_;
};

class BRQ4XN {
 public:
  // The process's facade, created on first use (its store, helper and configuration holder too).
  static std::shared_ptr<BRQ4XNCore> getInstance();

  static void startWithAppkey(const std::string& appkey);
  static void start4KXConnect(const std::string& appId);
  static void trackCustomEvent(const std::string& eventId, const platform::Value& args);
  static void trackCustomKeyValueEvent(const std::string& eventId, const platform::Value& props);
  static void trackCustomEventBegin(const std::string& eventId, const platform::Value& args);
  static void trackCustomEventEnd(const std::string& eventId, const platform::Value& args);
  static void trackCustomKeyValueEventBegin(const std::string& eventId, const platform::Value& props);
  static void trackCustomKeyValueEventEnd(const std::string& eventId, const platform::Value& props);
  static void reportKX(const std::string& account);
  static void startNewSession();
  static void stopSession();
};
