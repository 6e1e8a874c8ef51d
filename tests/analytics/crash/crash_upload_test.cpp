// The next start uploads the stored crash report (command 206) to the real service, which keeps
// it; an acknowledged report is settled and no longer due, a refused upload leaves it due, and
// while an upload is under way the report stays due (a kill then loses nothing).
#include <atomic>
#include <condition_variable>
#include <functional>

#include "analytics/ana_log.hpp"
#include "analytics/crash/ana_crash_upload_handler.hpp"
#include "analytics/crash/exception_upload_records.hpp"
#include "analytics/net/ns_response_package.hpp"
#include "analytics/net/ana_net_work_handler_queue.hpp"
#include "analytics/net/ana_wire_settings.hpp"
#include "analytics/server/ana_upload_envelope_server.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/net/testing/http_test_server.hpp"
#include "tests/analytics/crash/crash_test_support.hpp"
#include "tests/support/service_process.hpp"

extern "C" __attribute__((noinline)) void crashBeforeUpload() {
  volatile uintptr_t unmapped = 16;  // an unmapped page, not null (the checker would stop at null)
  *reinterpret_cast<volatile int*>(unmapped) = 2;
}

namespace {

class CrashUploadTest : public crashtest::CrashTest {
 protected:
  void SetUp() override {
    crashtest::CrashTest::SetUp();
    const auto end = runCrashingChild([] { crashBeforeUpload(); });
    ASSERT_TRUE(end.exited && WIFSIGNALED(end.status));
    ASSERT_TRUE(CrashReporter::sharedInstance().takeInLastCrash());
    ASSERT_EQ(storedReports().size(), 1u);
  }
  void TearDown() override {
    AnaNetWorkHandlerQueue::sharedInstance().waitUntilAllOperationsAreFinished();
    CrashReporter::sharedInstance().setUploadUrlProvider(nullptr);
    crashtest::CrashTest::TearDown();
  }

  // Runs one upload to `url` and waits until its handler is done.
  static void uploadTo(const std::string& url) {
    CrashReporter::sharedInstance().setUploadUrlProvider([url] { return url; });
    ASSERT_TRUE(CrashReporter::sharedInstance().doUpload());
    AnaNetWorkHandlerQueue::sharedInstance().waitUntilAllOperationsAreFinished();
  }
};

TEST_F(CrashUploadTest, TheServiceKeepsTheReportAndTheAcknowledgedReportIsNoLongerDue) {
  for (const bool merge : {true, false}) {
    SCOPED_TRACE(merge ? "merge mode" : "without merging");
    if (!merge) {
      // A fresh crash for the second round.
      const auto end = runCrashingChild([] { crashBeforeUpload(); });
      ASSERT_TRUE(end.exited && WIFSIGNALED(end.status));
      CrashReporter::resetForTesting();
      ASSERT_TRUE(CrashReporter::sharedInstance().takeInLastCrash());
    }
    CrashReporter::sharedInstance().setExpMergeUpload(merge);
    testsupport::TemporaryFolder crashes;
    testsupport::ServiceProcess service({"--crash-dir", crashes.path().string()});
    uploadTo(service.address() + "analytics/upload");

    std::vector<std::filesystem::path> kept;
    for (const auto& entry : std::filesystem::directory_iterator(crashes.path())) kept.push_back(entry.path());
    ASSERT_EQ(kept.size(), 1u);
    const auto bytes = platform::readFile(kept.front());
    ASSERT_TRUE(bytes.ok());
    exceptionupload::ExceptionUpload received;
    common::InStream in(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    received.readFrom(in);
    EXPECT_EQ(received.exceptionType, "SIGSEGV");
    EXPECT_EQ(received.causedBy, "SEGV_MAPERR");
    EXPECT_TRUE(crashtest::namesFunctionByOffset(received.callStack, crashBeforeUpload)) << received.callStack;
    ASSERT_FALSE(received.attachmentList.empty());
    EXPECT_EQ(received.attachmentList.front().fileName, "crash.log");

    EXPECT_FALSE(CrashHandler::sharedInstance().expExist());
    const auto left = storedReports();
    if (merge) {
      // Kept for the day with its count at 1, so that a repeat merges into it.
      ASSERT_EQ(left.size(), 1u);
      EXPECT_EQ(left.front()->count(), 1);
    } else {
      EXPECT_TRUE(left.empty());
    }
    EXPECT_EQ(CrashHandler::sharedInstance().getCrashUploadTimes(), merge ? 1 : 2) << "one per upload of the run";
    CrashReporter::sharedInstance().cleanCrashRecord();
  }
}

class CrashUploadLogTest : public crashtest::CrashTest {};

// What the crash upload's handler logs for each way an upload ends without success.
TEST_F(CrashUploadLogTest, EachFailedEndLogsItsLine) {
  std::vector<std::string> lines;
  AnaLog::setLogLevel(1);
  AnaLog::setSinkForTesting([&lines](std::string_view line) { lines.emplace_back(line); });
  struct Case {
    const char* name;
    std::function<void(AnaCrashUploadHandler&)> end;
    const char* line;
  };
  auto refused = std::make_shared<NSResponsePackage>();
  refused->result = 1;
  const Case cases[] = {
      {"no reply", [](AnaCrashUploadHandler& h) { h.finishWithResponse(nullptr); },
       "ERROR: Hmw CrashUploadHandler failed with nil rsponse"},
      {"refused", [&](AnaCrashUploadHandler& h) { h.finishWithResponse(refused); },
       "ERROR: Hmw CrashUploadHandler failed with error code"},
      {"failed", [](AnaCrashUploadHandler& h) { h.failWithResponse(platform::Error{"AnalyticsErrorDomain", 11, "down", {}}); },
       "ERROR: AnaCrashUploadHandler failed with eror down"},
      {"failed without an error", [](AnaCrashUploadHandler& h) { h.failWithResponse(platform::Error{}); },
       "ERROR: AnaCrashUploadHandler failed with unkown eror"},
  };
  for (const Case& c : cases) {
    lines.clear();
    auto handler = std::make_shared<AnaCrashUploadHandler>();
    c.end(*handler);
    EXPECT_EQ(lines, std::vector<std::string>{c.line}) << c.name;
  }
  AnaLog::setSinkForTesting(nullptr);
  AnaLog::setLogLevel(0);
}

// Reports taken out of the store before sending (clean before upload, without merging) come back
// when the host's confirmer refuses the upload.
TEST_F(CrashUploadTest, AConfirmerRefusalPutsReportsTakenOutBeforeSendingBack) {
  class Refuser : public AnaUploadConformer {
   public:
    bool confirmUpload() override { return false; }
  };
  CrashReporter& reporter = CrashReporter::sharedInstance();
  reporter.setExpMergeUpload(false);
  reporter.setCleanBeforeUpload(true);
  const auto refuser = std::make_shared<Refuser>();
  AnalyticsNetwokHandler::setUploadConfirmer(refuser);
  uploadTo("http://127.0.0.1:9/analytics/upload");
  AnalyticsNetwokHandler::setUploadConfirmer({});
  reporter.setCleanBeforeUpload(false);
  EXPECT_EQ(storedReports().size(), 1u);
}

TEST_F(CrashUploadTest, ARefusedUploadLeavesTheReportDue) {
  testsupport::HTTPTestServer server;
  server.setHandler([](const testsupport::RecordedHTTPRequest& posted) {
    const platform::ByteView bytes(reinterpret_cast<const uint8_t*>(posted.body.data()), posted.body.size());
    const auto decoded = decodeUploadRequest(bytes, "detail", analyticsDefaultBodyKey());
    testsupport::HTTPTestResponse response;
    AnaUploadReply reply;
    reply.result = 1;
    if (const auto* request = std::get_if<AnaUploadRequest>(&decoded)) {
      const auto encoded = encodeUploadReply(reply, request->requestId, "detail", analyticsDefaultReplyKey());
      response.body.assign(encoded.begin(), encoded.end());
    } else {
      response.status = 400;
    }
    return response;
  });
  uploadTo(server.url("/analytics/upload"));
  EXPECT_EQ(server.requestCount(), 1u);
  const auto left = storedReports();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left.front()->count(), 0);
  EXPECT_TRUE(CrashHandler::sharedInstance().expExist());
}

TEST_F(CrashUploadTest, WhileAnUploadIsUnderWayTheReportStaysDueSoAKillLosesNothing) {
  // The server holds the upload; what the store holds meanwhile is what a start after a kill
  // would find (each store write is one transaction).
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  testsupport::HTTPTestServer server;
  server.setHandler([&](const testsupport::RecordedHTTPRequest&) {
    std::unique_lock lock(mutex);
    released.wait_for(lock, std::chrono::seconds(20), [&] { return release; });
    testsupport::HTTPTestResponse response;
    response.status = 500;
    return response;
  });
  const std::string url = server.url("/analytics/upload");
  CrashReporter::sharedInstance().setUploadUrlProvider([url] { return url; });
  ASSERT_TRUE(CrashReporter::sharedInstance().doUpload());
  const bool arrived = server.waitForRequestCount(1, 20);
  const auto during = storedReports();
  AnaNetWorkHandlerQueue::sharedInstance().cancelRunningHandlers();
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  released.notify_all();
  ASSERT_TRUE(arrived);
  ASSERT_EQ(during.size(), 1u);
  EXPECT_EQ(during.front()->count(), 0) << "the report was settled before the server had it";
  AnaNetWorkHandlerQueue::sharedInstance().waitUntilAllOperationsAreFinished();
  CrashReporter::resetForTesting();  // the next start
  EXPECT_TRUE(CrashHandler::sharedInstance().expExist());
  EXPECT_EQ(storedReports().size(), 1u);
}

}  // namespace
