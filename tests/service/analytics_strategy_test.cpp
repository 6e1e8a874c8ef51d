// The analytics server's strategies: each query command answered from the settings file read
// afresh, settings that do not read refused, and the SDK switching its modules by what the
// running service answers.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "analytics/ana_model.hpp"
#include "analytics/ana_sqlite_persist_handler.hpp"
#include "analytics/net/ana_net_work_handler_queue.hpp"
#include "analytics/net/ana_protocol_data_register.hpp"
#include "analytics/sdk/ana_common_strategy_processer.hpp"
#include "analytics/sdk/analytics.hpp"
#include "analytics/sdk/analytics_interface.hpp"
#include "analytics/sdk/analytics_strategy_query_handler.hpp"
#include "analytics/strategy/ana_local_strategy.hpp"
#include "analytics/strategy/ana_module_strategies.hpp"
#include "analytics/strategy/ns_mix_package.hpp"
#include "analytics/strategy/strategy_records.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/net/network_reachability.hpp"
#include "platform/net/url_connection.hpp"
#include "service/analytics_strategy_source.hpp"
#include "service/analytics_upload_handler.hpp"
#include "service/http_service.hpp"
#include "tests/service/service_test_support.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

// Reads a reply body into the record type the caller names, with the raising error policy, so that
// a body that does not decode is not taken for a record with default values.
template <class Record>
Record decoded(const platform::Data& body) {
  Record record;
  analyticsrul::bytesToStruct(record, std::span<const char>(reinterpret_cast<const char*>(body.data()), body.size()),
                              analyticsrul::VsxErrorPolicy::Raise);
  return record;
}

// Keeps the order of the modules in the reply, so the comparisons check their sequence as well as
// which ones are there.
std::vector<int> moduleKeys(const strategy::CommonStrategy& record) {
  std::vector<int> keys;
  for (const auto& module : record.moduleStrategy) keys.push_back(module.moduleKey);
  return keys;
}

// The test framework builds a new fixture for each test, so each one starts with its own folder
// and no strategy.json in it until write is called.
class AnalyticsStrategySettings : public ::testing::Test {
 protected:
  // Opening the stream replaces the former contents, and the temporary stream is closed at the end
  // of the statement, so the text is on file before the next query reads it.
  void write(const std::string& text) { std::ofstream(file_) << text; }
  // The result is a variant of a reply, an error text or nothing. When it is not a reply the
  // expectation fails and a default reply is returned, so the caller's checks go on without an
  // exception from std::get.
  AnaUploadReply answer(int command) {
    const auto result = answerAnalyticsStrategy(command, file_);
    EXPECT_TRUE(std::holds_alternative<AnaUploadReply>(result));
    return std::holds_alternative<AnaUploadReply>(result) ? std::get<AnaUploadReply>(result) : AnaUploadReply();
  }

  testsupport::TemporaryFolder folder_;
  // folder_ must stay declared above this member, because members are initialized in declaration
  // order and the path is made from the folder.
  std::string file_ = (folder_ / "strategy.json").string();
};

TEST_F(AnalyticsStrategySettings, WithoutAFileEveryModuleIsOnAndEachCommandGetsItsReply) {
  const AnaUploadReply common = answer(200);
  EXPECT_EQ(common.cmd, 300);
  const auto record = decoded<strategy::CommonStrategy>(common.body);
  EXPECT_EQ(moduleKeys(record), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(record.queryInterval, 6);
  EXPECT_EQ(record.uploadStrategy, 3);

  EXPECT_EQ(answer(201).cmd, 301);
  EXPECT_EQ(decoded<strategy::EventStrategy>(answer(201).body).maxSize, 50);
  EXPECT_EQ(answer(202).cmd, 302);
  EXPECT_TRUE(decoded<strategy::CrashStrategy>(answer(202).body).isMerge);
  EXPECT_EQ(answer(204).cmd, 304);
  // Command 203 gets its reply 303 here even though no speed source is passed.
  EXPECT_EQ(answer(203).cmd, 303);
  // These commands are not strategy queries. The empty alternative of the variant says so, which a
  // caller can tell apart from the error text given for unreadable settings.
  for (int other : {205, 206, 207}) {
    EXPECT_TRUE(std::holds_alternative<std::monostate>(answerAnalyticsStrategy(other, file_))) << other;
  }
}

TEST_F(AnalyticsStrategySettings, TheFileIsReadForEveryQuery) {
  // The file differs from the defaults in each value checked below: module 3 alone instead of 1,
  // 2, 3, an interval of 2 instead of 6, a size of 80 instead of 50, and merging off.
  write(R"({"modules": [{"key": 3, "uploadUrl": "http://127.0.0.1:1/crash"}], "queryInterval": 2,
            "event": {"maxSize": 80}, "crash": {"isMerge": false}})");
  auto record = decoded<strategy::CommonStrategy>(answer(200).body);
  EXPECT_EQ(moduleKeys(record), std::vector<int>{3});
  EXPECT_EQ(record.moduleStrategy[0].uploadUrl, "http://127.0.0.1:1/crash");
  EXPECT_EQ(record.queryInterval, 2);
  EXPECT_EQ(decoded<strategy::EventStrategy>(answer(201).body).maxSize, 80);
  EXPECT_FALSE(decoded<strategy::CrashStrategy>(answer(202).body).isMerge);

  // With mixedReply the answer to the same query 200 changes its command from 300 to 305, and its
  // body becomes a map under tag 0 from reply command to encoded strategy.
  write(R"({"modules": [], "mixedReply": true})");
  const AnaUploadReply mixed = answer(200);
  EXPECT_EQ(mixed.cmd, 305);
  std::map<int, std::vector<char>> map;
  common::InStream in(reinterpret_cast<const char*>(mixed.body.data()), mixed.body.size());
  in.read(map, 0, true);
  // The size of 3 together with the three keys below shows that 303 and 304 are not part of the
  // mixed reply.
  EXPECT_EQ(map.size(), 3u);
  EXPECT_TRUE(map.contains(300) && map.contains(301) && map.contains(302));

  // A result other than zero is passed on in the reply, which then carries no strategy body.
  write(R"({"result": 5})");
  EXPECT_EQ(answer(200).result, 5);
  EXPECT_TRUE(answer(200).body.empty());
}

TEST_F(AnalyticsStrategySettings, SettingsThatDoNotReadAreRefused) {
  // An empty file is refused, unlike a file that does not exist, which gives the defaults. The
  // last two texts are valid JSON, but their top level is not an object.
  for (const char* text : {"", "{", "[1, 2]", "\"text\""}) {
    write(text);
    const auto result = answerAnalyticsStrategy(200, file_);
    ASSERT_TRUE(std::holds_alternative<std::string>(result)) << text;
  }
}

// The SDK, enabled as the app enables it, against the running service on 127.0.0.1.
TEST(AnalyticsStrategyService, TheServiceSwitchesTheSdkModulesOnAndOff) {
  // The sandbox and the resets come before the SDK is touched, so that modules or settings left by
  // an earlier test cannot decide which states are seen here.
  testsupport::TemporarySandbox sandbox;
  platform::UserDefaults::resetStandardForTesting();
  AnaModel::resetForTesting();
  AnaSqlitePersistHandler::resetForTesting();
  platform::NetworkReachability::setForcedStatus(platform::ReachableViaWiFi);
  testsupport::TemporaryFolder folder;
  const std::string settings = (folder / "strategy.json").string();
  std::ofstream(settings) << R"({"modules": [{"key": 1}, {"key": 3}]})";
  sampleService().setAnalyticsStrategyFile(settings);
  HttpService http(sampleService(), [](std::string_view) {});
  // Port 0 lets the system choose a free port, and bind returns the chosen one. Binding before the
  // thread starts means the address is known when the SDK's server URL is built.
  const int port = http.bind(0);
  ASSERT_GT(port, 0);
  std::thread serving([&] { http.serve(); });

  const auto sdk = Analytics::getDefualtAnalytics();
  // Gives the states of modules 1, 2 and 3 in that order. A module that is not registered counts
  // as off, so the lambda can be called while the SDK is still starting.
  const auto enabled = [&] {
    std::vector<bool> states;
    for (int key : {1, 2, 3}) states.push_back(sdk->getModuleByKey(key) && sdk->getModuleByKey(key)->isEnabled());
    return states;
  };
  AnalyticsInterface::setAnalyticsServer("http://127.0.0.1:" + std::to_string(port) + "/analytics/upload");
  ASSERT_TRUE(AnalyticsInterface::enableAnalytics("device-1", std::nullopt));
  AnalyticsInterface::enableEventRecord(true);
  AnalyticsInterface::enableCrashReport(true);
  auto& loop = platform::RunLoop::main();
  // The main loop has to run for the SDK's callbacks to arrive. Waiting for module 3 as well as
  // the status keeps the comparison below from reading the states before the strategy has been
  // applied.
  EXPECT_TRUE(loop.runUntil([&] { return AnalyticsInterface::getSDKStatus() == 3 && enabled()[2]; }, 10));
  EXPECT_EQ(enabled(), (std::vector<bool>{true, false, true}));
  EXPECT_EQ(sdk->localStrategy()->url, "") << "the service's own upload URL is the default one";

  // The new file turns around all three states, from on, off, on to off, on, off. The service is
  // not restarted, so the change must come from reading the file again for the new query.
  std::ofstream(settings) << R"({"modules": [{"key": 2}]})";
  AnalyticsStrategyQueryHandler::sharedInstance()->startStrategyQuery();
  EXPECT_TRUE(loop.runUntil([&] { return enabled() == std::vector<bool>{false, true, false}; }, 10));

  // Network operations are finished first, then idle connections are closed so the server can
  // stop, and the singletons are reset after the server thread has joined. Resetting them earlier
  // could pull state from under an operation still running.
  AnaNetWorkHandlerQueue::sharedInstance().waitUntilAllOperationsAreFinished();
  loop.runUntil([] { return platform::URLConnection::closeIdleConnections(); }, 5);
  http.stop();
  serving.join();
  AnalyticsStrategyQueryHandler::resetForTesting();
  Analytics::resetForTesting();
  AnaSqlitePersistHandler::resetForTesting();
  AnaModel::resetForTesting();
  platform::NetworkReachability::setForcedStatus(std::nullopt);
}

}  // namespace
