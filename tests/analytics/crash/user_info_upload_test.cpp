// The user-info upload (command 110) against a loopback server: up to ten stored launch summaries
// leave the store with it and come back when it fails; the identity it names; the crash module
// starting it when nine summaries wait.
#include <gtest/gtest.h>

#include "analytics/crash/ana_user_info_package.hpp"
#include "analytics/crash/ana_user_info_upload_handler.hpp"
#include "analytics/crash/analytics_crash_module.hpp"
#include "analytics/crash/crash_handler.hpp"
#include "analytics/crash/crash_reporter.hpp"
#include "tests/analytics/sdk/sdk_test_support.hpp"

namespace {

// Runs user-info uploads against a loopback server and checks both ends: the bodies that arrived
// and the summaries left in the store. SetUp clears the shared crash objects, points the local
// strategy at server_ and empties the identifiers. A test then fills the store, starts an upload,
// waits for the network queue and compares delivered() with storedSummaries(). The wait has to
// come before either reading, because the upload runs on that queue. The last test needs no
// fixture and checks only how a package turns its values into wire bytes.
class UserInfoUpload : public sdktest::SdkTest {
 protected:
  void SetUp() override {
    sdktest::SdkTest::SetUp();
    CrashReporter::resetForTesting();
    CrashHandler::resetForTesting();
    AnalyticsCrashModule::registerModule();
    AnalyticsCrashModule::sharedInstance()->resetForTesting();
    // Uploads go to the loopback server named by the common strategy in force.
    auto strategy = std::make_shared<AnaLocalStrategy>();
    strategy->copyFrom(sdktest::commonStrategy({3}, 6, server_.url()));
    sdk()->setLocalStrategy(strategy);
    // With no guid, vendor id or open id left, the upload has to fall back to its placeholder
    // guid, and executeable is what later shows up as proceName.
    AnaModel::getDefualtAnaModel()->update([](AnaModelFields& f) {
      f.guid = std::nullopt;
      f.udidVendor = std::nullopt;
      f.openudid = std::nullopt;
      f.executeable = "vurnmap";
    });
  }
  // Start types cycle through 1, 2, 3, so i = 3 gets type 1 again, and start times run from 1000
  // upwards. A failed save ends only this helper, as a gtest ASSERT returns from the function it
  // stands in.
  static void storeSummaries(int count) {
    platform::Error error;
    for (int i = 0; i < count; ++i) {
      AnaSummaryInfo summary;
      summary.startTime = 1000 + i;
      summary.startType = 1 + i % 3;
      summary.vop = "10000";
      summary.proc = "vurnmap";
      ASSERT_TRUE(AnaSqlitePersistHandler::getDefaultHandler()->saveObject(summary, &error)) << error.description;
    }
  }
  static int storedSummaries() {
    platform::Error error;
    return AnaSqlitePersistHandler::getDefaultHandler()->getObjectCountOfTypes(
        {AnaPersistTypeSummaryInfo, AnaPersistTypeSummaryInfoOther}, &error);
  }
  // The user-info bodies the server got, in order.
  std::vector<userinfo::UserInfoPackage> delivered() {
    std::vector<userinfo::UserInfoPackage> all;
    for (const auto& posted : server_.http().requests()) {
      const platform::ByteView bytes(reinterpret_cast<const uint8_t*>(posted.body.data()), posted.body.size());
      const auto decoded = decodeUploadRequest(bytes, "detail", analyticsDefaultBodyKey());
      const auto* request = std::get_if<AnaUploadRequest>(&decoded);
      // Requests that do not decode and those of other commands are passed over, so other traffic
      // to the same server never disturbs the counts.
      if (!request || request->record.cmd != AnaUserInfoUploadHandler::kCommand) continue;
      common::InStream in(reinterpret_cast<const char*>(request->body.data()), request->body.size());
      all.emplace_back().readFrom(in);
    }
    return all;
  }
  static void waitForQueue() { AnaNetWorkHandlerQueue::sharedInstance().waitUntilAllOperationsAreFinished(); }
};

// The host's own server (setAnalyticsServer) takes only the common strategy query; the upload
// goes where the strategy in force says.
TEST_F(UserInfoUpload, TheHostsServerIsNotWhereUploadsGo) {
  sdktest::StrategyServer hosts;
  AnalyticsInterface::setAnalyticsServer(hosts.url());
  AnaUserInfoUploadHandler::sharedInstance()->startUserInfoUpload();
  AnaNetWorkHandlerQueue::sharedInstance().waitUntilAllOperationsAreFinished();
  // hosts lives only in this test, so its address is withdrawn before the server goes away.
  AnalyticsInterface::setAnalyticsServer(std::nullopt);
  EXPECT_EQ(server_.count(AnaUserInfoUploadHandler::kCommand), 1u);
  EXPECT_EQ(hosts.count(AnaUserInfoUploadHandler::kCommand), 0u);
}

// The host's confirmer refusing the upload sends nothing and puts the summaries it took back.
TEST_F(UserInfoUpload, ARefusedUploadPutsItsSummariesBack) {
  class Refuser : public AnaUploadConformer {
   public:
    bool confirmUpload() override { return false; }
  };
  storeSummaries(3);
  // The local pointer owns the refuser until the queue has drained and the confirmer is cleared.
  const auto refuser = std::make_shared<Refuser>();
  AnalyticsNetwokHandler::setUploadConfirmer(refuser);
  AnaUserInfoUploadHandler::sharedInstance()->startUserInfoUpload();
  AnaNetWorkHandlerQueue::sharedInstance().waitUntilAllOperationsAreFinished();
  AnalyticsNetwokHandler::setUploadConfirmer({});
  EXPECT_TRUE(delivered().empty());
  EXPECT_EQ(storedSummaries(), 3);
}

TEST_F(UserInfoUpload, TenSummariesLeaveWithAnUploadAndComeBackWhenItIsRefused) {
  storeSummaries(25);
  AnaUploadReply refusal;
  refusal.result = 5;
  // Result 5 makes the server's answer a refusal although the request itself arrives, which is why
  // delivered() later holds two bodies.
  server_.setReply(AnaUserInfoUploadHandler::kCommand, refusal);
  AnaUserInfoUploadHandler::sharedInstance()->startUserInfoUpload();
  waitForQueue();
  EXPECT_EQ(storedSummaries(), 25) << "a refused upload puts its summaries back";

  server_.setReply(AnaUserInfoUploadHandler::kCommand, AnaUploadReply());
  AnaUserInfoUploadHandler::sharedInstance()->startUserInfoUpload();
  waitForQueue();
  // The accepted upload keeps its ten: 25 - 10 = 15.
  EXPECT_EQ(storedSummaries(), 15);
  const auto bodies = delivered();
  ASSERT_EQ(bodies.size(), 2u);
  // bodies[0] is the refused attempt and bodies[1] the accepted one; the size check above guards
  // the index.
  const userinfo::UserInfoPackage& body = bodies[1];
  EXPECT_EQ(body.summaryInfos.size(), 10u);
  EXPECT_EQ(body.guid, "unkown") << "no identifier of any kind";
  EXPECT_EQ(body.proceName, "vurnmap");
  EXPECT_EQ(body.type, 1);
  EXPECT_TRUE(body.valueMap.empty()) << "the last run did not crash";
  EXPECT_EQ(AnaUserInfoUploadHandler::lastUploadCount(), 10);
}

TEST_F(UserInfoUpload, AnUploadGoesOutAlsoWithoutSummaries) {
  AnaModel::getDefualtAnaModel()->update([](AnaModelFields& f) { f.guid = "device-guid"; });
  AnaUserInfoUploadHandler::sharedInstance()->startUserInfoUpload();
  waitForQueue();
  const auto bodies = delivered();
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_TRUE(bodies[0].summaryInfos.empty());
  EXPECT_EQ(bodies[0].guid, "device-guid");
}

// The threshold is nine already stored. With eight, the new summary only enters the record queue
// and nothing is sent; with nine, it is written directly, and the upload takes all ten, leaving
// the store empty.
TEST_F(UserInfoUpload, ANewSummaryFindingNineWaitingIsStoredAtOnceAndStartsTheUpload) {
  storeSummaries(8);
  AnalyticsCrashModule::sharedInstance()->creatSummaryInfoAndCheckUpload(2);
  waitForQueue();
  EXPECT_TRUE(delivered().empty()) << "eight waiting: the new one goes through the record queue";
  // The queued summary is not in the store until this flush, which brings the count from 8 to 9
  // for the second call.
  AnaLocalDataRecordInterface::sharedInstance().flushObjectsToDB();
  ASSERT_EQ(storedSummaries(), 9);

  AnalyticsCrashModule::sharedInstance()->creatSummaryInfoAndCheckUpload(3);
  waitForQueue();
  const auto bodies = delivered();
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0].summaryInfos.size(), 10u);
  // The summary just created with start type 3 travels in the same upload, as the last of the ten.
  EXPECT_EQ(bodies[0].summaryInfos.back().startType, 3);
  EXPECT_EQ(storedSummaries(), 0);
}

TEST(UserInfoPackage, OnlyStringAndNumberValuesAreSent) {
  AnaUserInfoPackage package;
  package.valueMap = platform::Value::dictionary(
      {{"text", "7"}, {"number", 12}, {"list", platform::Value::array({1})}, {"none", platform::Value()}});
  userinfo::UserInfoPackage record;
  package.createKIBModel(record);
  // Values travel as bare characters without a terminator: 12 becomes '1', '2'. The array and the
  // null value leave no key behind.
  EXPECT_EQ(record.valueMap, (std::map<std::string, std::vector<char>>{{"number", {'1', '2'}}, {"text", {'7'}}}));
}

}  // namespace
