/*
 * Gives the event tests a running SDK with the real event module and ways to see what came of an
 * event. A test calls enableWithEvents when it needs the module on, records events and waits for
 * the network queue; it then reads the server's side with delivered() or the store's with
 * storedNames(). Log lines are gathered in log_, which logged() searches. SetUp and TearDown both
 * reset the module, as it is shared by the whole process.
 */
#pragma once
// The event tests' fixture: the SDK's fixture (a first run on a hand-driven clock, a loopback
// server) with the real event module under key 1, and reading back the events the server got.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analytics/events/ana_real_time_event_handler.hpp"
#include "analytics/events/ana_real_time_event_uploader.hpp"
#include "analytics/events/analytics_event_module.hpp"
#include "analytics/events/event_record_handler.hpp"
#include "analytics/events/wire/event_records.hpp"
#include "analytics/upload/ana_mix_data_uploader.hpp"
#include "tests/analytics/sdk/sdk_test_support.hpp"

namespace eventtest {

// Keeps the command beside the record, so a test can tell an event sent alone from one sent in a
// mixed upload.
struct Delivered {
  int command = 0;
  eventrecord::EventRecord record;
};

class EventsTest : public sdktest::SdkTest {
 protected:
  void SetUp() override {
    // The base fixture comes first; the event module then registers with the SDK it has prepared.
    sdktest::SdkTest::SetUp();
    AnalyticsEventModule::resetForTesting();
    AnalyticsEventModule::registerWithSDK();
    EventRecordHandler::setDayFlowRetainedProvider(nullptr);
    AnaLog::setLogLevel(4);
    AnaLog::setSinkForTesting([this](std::string_view line) {
      // Events are also recorded off the main thread, so a line may arrive while logged() is
      // searching.
      std::lock_guard lock(logMutex_);
      log_.emplace_back(line);
    });
  }
  void TearDown() override {
    // The SDK is taken down before the module and the record queue it worked with are reset.
    sdktest::SdkTest::TearDown();
    AnalyticsEventModule::resetForTesting();
    AnaLocalDataRecordInterface::resetForTesting();
    EventRecordHandler::setDayFlowRetainedProvider(nullptr);
  }

  static std::shared_ptr<AnalyticsEventModule> module() { return AnalyticsEventModule::sharedInstance(); }
  static std::shared_ptr<EventRecordHandler> handler() { return EventRecordHandler::getDefaultHandler(); }
  static std::shared_ptr<AnaRealTimeEventHandler> realTime() { return AnaRealTimeEventHandler::sharedInstance(); }

  // Enables the SDK with a stored strategy that switches the event module on (mode `mode`).
  void enableWithEvents(int uploadMode = 3) {
    AnaLocalStrategy strategy;
    auto record = sdktest::commonStrategy({1, 2, 3}, 6, server_.url());
    record.uploadStrategy = uploadMode;
    strategy.copyFrom(record);
    platform::Error error;
    // The strategy is stored before the SDK is enabled, so that it is there to be read at the
    // start.
    ASSERT_TRUE(AnaStrategyStore::persist(strategy, {"W", "E", "D"}, &error)) << error.description;
    auto answer = sdktest::commonStrategy({1, 2, 3});
    answer.uploadStrategy = uploadMode;
    // The server's answer lists the same modules and mode, so a sync after the start does not
    // switch the event module off again.
    server_.setCommonStrategy(answer);
    enableAndStart();
    ASSERT_TRUE(module()->isEnabled());
  }

  // The events of every upload the server got, in order.
  std::vector<Delivered> delivered() {
    std::vector<Delivered> all;
    for (const auto& posted : server_.http().requests()) {
      const platform::ByteView bytes(reinterpret_cast<const uint8_t*>(posted.body.data()), posted.body.size());
      const auto decoded = decodeUploadRequest(bytes, "detail", analyticsDefaultBodyKey());
      const auto* request = std::get_if<AnaUploadRequest>(&decoded);
      if (!request) continue;
      const int cmd = request->record.cmd;
      const std::vector<char> body(request->body.begin(), request->body.end());
      std::vector<eventrecord::EventRecord> records;
      // Command 11 carries a bare event list. Command 207 carries a map from module key to bytes,
      // with the events under key 1. Other commands leave the list empty and add nothing.
      if (cmd == 11) {
        records = eventrecord::readEventList(body);
      } else if (cmd == 207) {
        common::InStream in(body.data(), body.size());
        std::map<int, std::vector<char>> mix;
        in.read(mix, 0, true);
        if (mix.contains(1)) records = eventrecord::readEventList(mix[1]);
      }
      for (auto& record : records) all.push_back({cmd, std::move(record)});
    }
    return all;
  }
  std::vector<std::string> deliveredNames(int command = 0) {
    std::vector<std::string> names;
    for (const auto& event : delivered()) {
      // Command 0 stands for any command; another value keeps only the events sent with it.
      if (command == 0 || event.command == command) names.push_back(event.record.eventName);
    }
    return names;
  }

  static int storedCount(std::vector<int> types = {AnaPersistTypeEventRecord}) {
    platform::Error error;
    return AnaSqlitePersistHandler::getDefaultHandler()->getObjectCountOfTypes(types, &error);
  }
  static std::vector<std::string> storedNames(int type = AnaPersistTypeEventRecord) {
    platform::Error error;
    std::vector<std::string> names;
    const auto rows = AnaSqlitePersistHandler::getDefaultHandler()->getObjectsWithCountOfType(type, 1000, &error);
    // A failed read looks like an empty store here, since the error is not passed on.
    if (!rows) return names;
    for (const auto& row : *rows) {
      if (const auto* event = dynamic_cast<const NSEventRecord*>(row.get())) names.push_back(event->eventName);
    }
    return names;
  }
  bool logged(std::string_view text) {
    std::lock_guard lock(logMutex_);
    for (const auto& line : log_) {
      // Part of a line is enough, and lines count from the last time the test cleared log_.
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  static void waitForQueue() { AnaNetWorkHandlerQueue::sharedInstance().waitUntilAllOperationsAreFinished(); }

  std::mutex logMutex_;
  std::vector<std::string> log_;
};

}  // namespace eventtest
