// "analytics/upload": the SDK's envelopes read and answered, hostile bodies refused, and the SDK's
// own transport posting to the service over HTTP on 127.0.0.1.
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "analytics/ana_model.hpp"
#include "analytics/net/ana_kib_wrap_helper.hpp"
#include "analytics/net/communicate_interface.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/net/network_reachability.hpp"
#include "service/analytics_upload_handler.hpp"
#include "service/http_service.hpp"
#include "tests/service/service_test_support.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

// A mixed body (command 207) without entries: the service reads it and keeps no event.
class EventBody : public AnaNSObjTransToVsxBufferProtocol {
 public:
  bool setDataToBuffer(common::OutStream& out) const override {
    // An empty map is still written under tag 0, so the body has the form command 207 needs.
    // Writing nothing would leave no map to read.
    out.write(std::map<int, std::vector<char>>(), 0);
    return true;
  }
};

// Builds a complete enveloped upload with the SDK's own wrapper. If that fails, the expectation
// records the error and empty bytes are returned, so the calling test can continue to its own
// checks.
std::vector<uint8_t> postedUpload(int cmd) {
  AnaKibWrapHelper wrapper;
  platform::Error error;
  auto request = NSRequestPackage::initWithData("app", "4.3.1", "corvath.mkx.analytics", "1.6.3", cmd,
                                                std::make_shared<EventBody>());
  auto posted = wrapper.createReqData(*request, "detail", "upload", "access", -1, -1, "", &error);
  EXPECT_TRUE(posted) << error.description;
  return posted.value_or(platform::Data());
}

TEST(AnalyticsUploadHandler, AnUploadIsReadAndAnsweredInTheReplyForm) {
  // Address and time are passed in by the test, so the reply can be compared with exact values:
  // both must come back as gateWayIp and serverTime.
  const ServiceAnswer answer = answerAnalyticsUpload(postedUpload(207), "127.0.0.1", 1797207300000);
  ASSERT_EQ(answer.status, 200) << answer.error;
  AnaKibWrapHelper wrapper;
  platform::Error error;
  // The answer is unwrapped by the SDK's own reader with the same "detail" that the request was
  // wrapped with, which checks the form the client expects and not just the status.
  auto reply = wrapper.createRspData(answer.body, "detail", std::nullopt, &error);
  ASSERT_TRUE(reply);
  EXPECT_EQ(error.code, 0) << error.description;
  EXPECT_EQ(reply->result, 0);
  EXPECT_EQ(reply->gateWayIp, "127.0.0.1");
  EXPECT_EQ(reply->serverTime, 1797207300000);
  // An upload without a strategy query has nothing to hand back, so the reply carries no inner
  // buffer at all.
  EXPECT_FALSE(reply->sBuffer);
}

TEST(AnalyticsUploadHandler, BodiesThatDoNotReadAreRefused) {
  std::vector<uint8_t> coded = postedUpload(207);
  std::vector<uint8_t> flipped = coded;
  // One byte near the end is changed while the length stays right, so this case cannot be refused
  // for its size. It relies on the envelope being longer than 20 bytes.
  flipped[flipped.size() - 20] ^= 0x55;
  // The bodies fail in different ways: nothing at all, four bytes with nothing after them, half an
  // envelope, a full one with a changed byte, and 4096 bytes of 0xFF. Each must give status 400
  // with an error text and no body.
  for (const auto& body : std::vector<std::vector<uint8_t>>{
           {}, {0, 0, 0, 4}, std::vector<uint8_t>(coded.begin(), coded.begin() + coded.size() / 2), flipped,
           std::vector<uint8_t>(4096, 0xFF)}) {
    const ServiceAnswer answer = answerAnalyticsUpload(body, "127.0.0.1", 0);
    EXPECT_EQ(answer.status, 400);
    EXPECT_TRUE(answer.body.empty());
    EXPECT_FALSE(answer.error.empty());
  }
  // The body is the good one from above, so the 404 comes from the path alone.
  EXPECT_EQ(sampleService().answerPost("/elsewhere", coded, "127.0.0.1", 0).status, 404);
}

// Records how the asynchronous request ended. While both members are empty the request is still
// pending, and the wait in the test below depends on that.
class Outcome : public AnaCommunicationRequestDelegate {
 public:
  void failWithError(const platform::Error& e) override { error = e; }
  void succeedWithResponse(const std::shared_ptr<NSResponsePackage>& r) override { response = r; }
  std::optional<platform::Error> error;
  std::shared_ptr<NSResponsePackage> response;
};

TEST(AnalyticsUploadHandler, TheSdkTransportPostsToTheServiceEndToEnd) {
  testsupport::TemporarySandbox sandbox;
  platform::UserDefaults::resetStandardForTesting();
  AnaModel::resetForTesting();
  platform::NetworkReachability::setForcedStatus(platform::ReachableViaWiFi);
  std::vector<std::string> log;
  // The service calls the log function while it runs on the other thread, so the mutex guards the
  // vector shared with the test.
  std::mutex logMutex;
  HttpService http(sampleService(), [&](std::string_view line) {
    std::lock_guard lock(logMutex);
    log.emplace_back(line);
  });
  const int port = http.bind(0);
  // This assertion leaves the test on failure, which is harmless here because the server thread
  // has not started yet.
  ASSERT_GT(port, 0);
  std::thread serving([&] { http.serve(); });

  auto interface = CommunicateInterface::create();
  interface->servUrl = "http://127.0.0.1:" + std::to_string(port) + "/analytics/upload";
  interface->requestKey = "detail";
  interface->requestServant = "upload";
  interface->requestFunc = "access";
  auto outcome = std::make_shared<Outcome>();
  interface->communicateWithSeverAsync(
      NSRequestPackage::initWithData("app", "4.3.1", "corvath.mkx.analytics", "1.6.3", 207, std::make_shared<EventBody>()),
      outcome, 5);
  // The callbacks are delivered through the main run loop, so the test has to keep it turning.
  // Either outcome ends the wait, so a failed request is reported without waiting for the limit.
  platform::RunLoop::main().runUntil([&] { return outcome->error || outcome->response; }, 10);
  // The loader keeps its connection for reuse; closing it lets the service stop at once.
  platform::RunLoop::main().runUntil([] { return platform::URLConnection::closeIdleConnections(); }, 5);
  http.stop();
  // The thread must be joined before its object is destroyed, since destroying a joinable
  // std::thread ends the program. stop comes first because it is what makes serve return.
  serving.join();
  platform::NetworkReachability::setForcedStatus(std::nullopt);
  AnaModel::resetForTesting();

  // The outcome is asserted after the server is stopped and the global state restored, because a
  // failed ASSERT returns from the test and would skip that work.
  ASSERT_TRUE(outcome->response) << (outcome->error ? outcome->error->description : "no outcome");
  EXPECT_EQ(outcome->response->result, 0);
  EXPECT_EQ(outcome->response->gateWayIp, "127.0.0.1");
  std::lock_guard lock(logMutex);
  // One post must leave exactly one log line, so a hidden retry or a second request would fail
  // here.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log.front().find(" 200 "), std::string::npos) << log.front();
  EXPECT_NE(log.front().find("POST /analytics/upload"), std::string::npos) << log.front();
}

}  // namespace
