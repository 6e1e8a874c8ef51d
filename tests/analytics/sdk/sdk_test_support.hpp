#pragma once
// Shared pieces of the SDK tests: modules that record what reaches them and on which thread, a
// loopback strategy server whose answers a test sets, and a fixture that starts every test as a
// first run of the SDK on a hand-driven clock.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "analytics/ana_log.hpp"
#include "analytics/net/ana_net_work_handler_queue.hpp"
#include "analytics/net/ana_protocol_data_register.hpp"
#include "analytics/net/ana_wire_settings.hpp"
#include "analytics/sdk/ana_common_strategy_processer.hpp"
#include "analytics/sdk/ana_mix_strategy_query_handler.hpp"
#include "analytics/sdk/ana_module_strategy_processers.hpp"
#include "analytics/sdk/analytics.hpp"
#include "analytics/sdk/analytics_interface.hpp"
#include "analytics/sdk/analytics_strategy_query_handler.hpp"
#include "analytics/server/ana_upload_envelope_server.hpp"
#include "analytics/strategy/ana_strategy_processer.hpp"
#include "analytics/strategy/ana_strategy_store.hpp"
#include "analytics/strategy/strategy_records.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/net/network_reachability.hpp"
#include "platform/net/testing/http_test_server.hpp"
#include "tests/analytics/analytics_test_support.hpp"

namespace sdktest {

// A module that writes each message it gets into a shared journal, as "key:message", with
// "@main" when it ran on the main thread.
class RecordingModule : public AnalyticsModuleBase {
 public:
  struct Journal {
    std::mutex mutex;
    std::vector<std::string> lines;
    void add(std::string line) {
      std::lock_guard lock(mutex);
      lines.push_back(std::move(line));
    }
    std::vector<std::string> all() {
      std::lock_guard lock(mutex);
      return lines;
    }
    std::vector<std::string> of(int key) {
      std::vector<std::string> mine;
      const std::string prefix = std::to_string(key) + ":";
      for (const auto& line : all()) {
        if (line.starts_with(prefix)) mine.push_back(line.substr(prefix.size()));
      }
      return mine;
    }
    void clear() {
      std::lock_guard lock(mutex);
      lines.clear();
    }
  };

  RecordingModule(int key, std::shared_ptr<Journal> journal) : AnalyticsModuleBase(key), journal_(std::move(journal)) {}

  bool respondsTo(AnalyticsModuleMessage message) const override {
    switch (message) {
      case AnalyticsModuleMessage::AppHmwStarted:
      case AnalyticsModuleMessage::AppHmwResumed:
      case AnalyticsModuleMessage::AppHmwEnterBack:
      case AnalyticsModuleMessage::UploadModuleHistoryData:
      case AnalyticsModuleMessage::CleanInvalidData:
      case AnalyticsModuleMessage::ExecuteFunction:
        return true;
      default:
        return AnalyticsModuleBase::respondsTo(message);
    }
  }
  void appHmwStarted() override { note("started"); }
  void appHmwResumed() override { note("resumed"); }
  void appHmwEnterBack() override { note("enterBack"); }
  bool uploadModuleHistoryData() override { return note("uploadHistory"), true; }
  bool cleanInvalidData() override { return note("cleanInvalid"), true; }
  bool executeFunction() override { return note("execute"), true; }

 protected:
  void switchOn() override { note("on"); }
  void switchOff() override { note("off"); }

 private:
  void note(const std::string& what) {
    journal_->add(std::to_string(moduleKey()) + ":" + what + (platform::RunLoop::isMainThread() ? "@main" : ""));
  }
  std::shared_ptr<Journal> journal_;
};

inline strategy::CommonStrategy commonStrategy(std::vector<int> modules, int queryInterval = 6,
                                               const std::string& url = "") {
  strategy::CommonStrategy record;
  for (int key : modules) record.moduleStrategy.push_back({{}, key, "", true});
  record.security = {{}, analyticsDefaultBodyKey(), analyticsDefaultReplyKey(), 1, 2};
  record.uploadStrategy = 3;
  record.queryInterval = queryInterval;
  record.url = url;
  return record;
}

template <class Record>
platform::Data bytesOf(const Record& record) {
  std::vector<char> bytes;
  analyticsrul::structToBytes(record, bytes);
  return platform::Data(bytes.begin(), bytes.end());
}

// An answer with a result code and nothing else.
inline AnaUploadReply resultOnly(char result) {
  AnaUploadReply reply;
  reply.result = result;
  return reply;
}

// The SDK's strategy server on 127.0.0.1: each posted request is read as the server reads it and
// answered with the reply the test set for its command (none set: result 0 without a body).
class StrategyServer {
 public:
  StrategyServer() {
    http_.setHandler([this](const testsupport::RecordedHTTPRequest& posted) { return answer(posted); });
  }
  std::string url() const { return http_.url("/analytics/upload"); }
  testsupport::HTTPTestServer& http() { return http_; }

  void setReply(int command, AnaUploadReply reply) {
    std::lock_guard lock(mutex_);
    replies_[command] = std::move(reply);
  }
  // As the analytics server does, the strategy names this server as the upload URL unless the
  // test names another.
  void setCommonStrategy(strategy::CommonStrategy record, int64_t serverTime = 0) {
    if (record.url.empty()) record.url = url();
    AnaUploadReply reply;
    reply.cmd = 300;
    reply.body = bytesOf(record);
    reply.gateWayIp = "10.0.0.7";
    reply.serverTime = serverTime;
    setReply(200, reply);
  }
  // The commands of the requests answered so far, in order.
  std::vector<int> commands() {
    std::lock_guard lock(mutex_);
    return commands_;
  }
  size_t count(int command) {
    size_t n = 0;
    for (int c : commands()) n += c == command;
    return n;
  }

 private:
  testsupport::HTTPTestResponse answer(const testsupport::RecordedHTTPRequest& posted) {
    const platform::ByteView bytes(reinterpret_cast<const uint8_t*>(posted.body.data()), posted.body.size());
    const auto decoded = decodeUploadRequest(bytes, "detail", analyticsDefaultBodyKey());
    testsupport::HTTPTestResponse response;
    const auto* request = std::get_if<AnaUploadRequest>(&decoded);
    if (!request) {
      response.status = 400;
      return response;
    }
    AnaUploadReply reply;
    {
      std::lock_guard lock(mutex_);
      commands_.push_back(request->record.cmd);
      if (const auto found = replies_.find(request->record.cmd); found != replies_.end()) reply = found->second;
    }
    const platform::Data encoded = encodeUploadReply(reply, request->requestId, "detail", analyticsDefaultReplyKey());
    response.body.assign(encoded.begin(), encoded.end());
    return response;
  }

  std::mutex mutex_;
  std::map<int, AnaUploadReply> replies_;
  std::vector<int> commands_;
  // Last, so it stops first.
  testsupport::HTTPTestServer http_;
};

class SdkTest : public anatest::SandboxTest {
 protected:
  void SetUp() override {
    anatest::SandboxTest::SetUp();
    platform::Clock::setCurrent(clock_);
    platform::NetworkReachability::setForcedStatus(platform::ReachableViaWiFi);
    resetSdk();
    AnalyticsPersistObjectRegister::sharedInstance().resetForTesting();
    AnalyticsPersistObjectRegister::sharedInstance().registPersisteObjectType<AnaLocalStrategy>(
        AnaPersistTypeLocalStrategy);
    for (int key : {AnaModuleKeyEvent, AnaModuleKeySpeed, AnaModuleKeyCrash}) {
      AnalyticsModuleRegistry::registModule(key, [this, key] { return std::make_shared<RecordingModule>(key, journal_); });
    }
  }
  void TearDown() override {
    auto& queue = AnaNetWorkHandlerQueue::sharedInstance();
    queue.cancelAllOperations();
    queue.waitUntilAllOperationsAreFinished();
    resetSdk();
    platform::RunLoop::main().runUntilIdle();
    platform::NetworkReachability::setForcedStatus(std::nullopt);
    AnaLog::setSinkForTesting(nullptr);
    AnaLog::setLogLevel(0);
    anatest::SandboxTest::TearDown();
  }

  static void resetSdk() {
    AnalyticsStrategyQueryHandler::resetForTesting();
    AnaMixStrategyQueryHandler::resetForTesting();
    Analytics::resetForTesting();
    AnalyticsModuleRegistry::resetForTesting();
    AnaStrategyProcessFactory::sharedInstance().resetForTesting();
    AnaProtocolDataRegister::sharedInstance().resetForTesting();
    AnaCommonStrategyProcesser::resetForTesting();
    AnaEventStrategyProcesser::sharedInstance()->resetForTesting();
    AnaCrashStrategyProcesser::sharedInstance()->resetForTesting();
  }

  static std::shared_ptr<Analytics> sdk() { return Analytics::getDefualtAnalytics(); }

  // Runs the main loop (real time) until `done` or 10 s.
  static bool waitFor(const std::function<bool()>& done) { return platform::RunLoop::main().runUntil(done, 10); }

  // Enables the SDK against the test server and waits for the local start-up.
  void enableAndStart(const std::optional<std::string>& user = "device-1") {
    AnalyticsInterface::setAnalyticsServer(server_.url());
    ASSERT_TRUE(AnalyticsInterface::enableAnalytics(user, std::nullopt));
    ASSERT_TRUE(waitFor([] { return sdk()->localServiceRunsForTesting() == 1; }));
    platform::RunLoop::main().runUntilIdle();
  }

  static std::shared_ptr<AnaLocalStrategy> storedStrategy() {
    return std::dynamic_pointer_cast<AnaLocalStrategy>(AnaStrategyStore::readSingle(
        AnaPersistTypeLocalStrategy, {"WARN: none", "ERROR: many", "ERROR: delete failed"}));
  }
  // A strategy stored by an earlier run, naming the test's server as the upload URL.
  void storeStrategy(std::vector<int> modules, int queryInterval = 6) {
    AnaLocalStrategy strategy;
    strategy.copyFrom(commonStrategy(std::move(modules), queryInterval, server_.url()));
    platform::Error error;
    ASSERT_TRUE(AnaStrategyStore::persist(strategy, {"W", "E", "D"}, &error)) << error.description;
  }
  static std::vector<bool> enabled() {
    std::vector<bool> states;
    for (int key : {1, 2, 3}) states.push_back(sdk()->getModuleByKey(key) && sdk()->getModuleByKey(key)->isEnabled());
    return states;
  }

  std::shared_ptr<platform::ManualClock> clock_ = std::make_shared<platform::ManualClock>();
  std::shared_ptr<RecordingModule::Journal> journal_ = std::make_shared<RecordingModule::Journal>();
  StrategyServer server_;
};

}  // namespace sdktest
