// The HTTP transport against a real server on 127.0.0.1: answers, HTTP errors, empty and cut
// replies, redirects (followed only to the same origin or https, five hops at most), no network,
// and the idle time-out on a hand-driven clock.
#include <gtest/gtest.h>

#include "analytics/ana_error_populator.hpp"
#include "analytics/net/communicate_interface.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/net/network_reachability.hpp"
#include "tests/analytics/analytics_test_support.hpp"
#include "tests/analytics/net/net_test_support.hpp"

namespace {

// Drives CommunicateInterface through real HTTP exchanges with a server inside the test process.
// The fixture points an interface at a path of that server, exchange() starts it and pumps the
// main run loop, and Outcome keeps what the delegate was told, so a test can read the result
// afterwards. The clock, the reachability status and the register of reply types are process-wide,
// so SetUp puts known ones in place before an exchange starts. A few tests start the interface
// directly instead, to see what it does before the run loop turns or while the server keeps
// silent.
class Outcome : public AnaCommunicationRequestDelegate {
 public:
  void failWithError(const platform::Error& e) override {
    error = e;
    ++calls;
  }
  void succeedWithResponse(const std::shared_ptr<NSResponsePackage>& r) override {
    response = r;
    ++calls;
  }
  std::optional<platform::Error> error;
  std::shared_ptr<NSResponsePackage> response;
  // Failures and successes share this count, so exchange() can wait for either, and a count of 1
  // next to an error shows that the failure came once and no success with it.
  int calls = 0;
};

class CommunicateInterfaceTest : public anatest::SandboxTest {
 protected:
  void SetUp() override {
    anatest::SandboxTest::SetUp();
    platform::Clock::setCurrent(clock_);
    // Forced, so the result does not depend on the machine's own network. Wi-Fi is also the
    // condition under which a time-out of 0 gives the 45 s checked in the silence test.
    platform::NetworkReachability::setForcedStatus(platform::ReachableViaWiFi);
    AnaProtocolDataRegister::sharedInstance().resetForTesting();
    // Without a class registered for the reply command the answer would still unwrap, but its
    // sBuffer would be empty and the body checks would fail.
    AnaProtocolDataRegister::sharedInstance().registResponseObjectType<nettest::TestBody>(nettest::kTestReplyCommand);
    server_.route("/analytics/upload", {});
    // Answers /upload, the default path of makeInterface(), which has no route of its own.
    server_.setHandler(nettest::echoReply);
  }
  void TearDown() override {
    platform::NetworkReachability::setForcedStatus(std::nullopt);
    interface_.reset();
    // Lets work still queued on the main loop run while the fixture's members exist.
    platform::RunLoop::main().runUntilIdle();
    anatest::SandboxTest::TearDown();
  }

  std::shared_ptr<CommunicateInterface> makeInterface(const std::string& path = "/upload") {
    auto interface = CommunicateInterface::create();
    interface->servUrl = server_.url(path);
    // The attribute name has to be the "detail" that echoReply decodes with, and the next two must
    // not be empty, or wrapping the request fails before anything is sent.
    interface->requestKey = "detail";
    interface->requestServant = "upload";
    interface->requestFunc = "access";
    return interface;
  }

  // Starts an exchange and runs the main loop until the outcome arrives.
  std::shared_ptr<Outcome> exchange(const std::shared_ptr<CommunicateInterface>& interface, int timeout = 0) {
    auto outcome = std::make_shared<Outcome>();
    interface->communicateWithSeverAsync(nettest::request(207, nettest::body(1, "hello")), outcome, timeout);
    // Gives up after 10 seconds and returns the outcome all the same, with neither response nor
    // error set. Callers therefore assert on one of the two before they read it.
    platform::RunLoop::main().runUntil([&] { return outcome->calls > 0; }, 10);
    return outcome;
  }

  std::shared_ptr<platform::ManualClock> clock_ = std::make_shared<platform::ManualClock>();
  testsupport::HTTPTestServer server_;
  std::shared_ptr<CommunicateInterface> interface_;
};

TEST_F(CommunicateInterfaceTest, AnAnswerIsUnwrappedAndMeasured) {
  auto interface = makeInterface();
  auto outcome = exchange(interface, 20);
  ASSERT_TRUE(outcome->response) << (outcome->error ? outcome->error->description : "");
  auto body = std::dynamic_pointer_cast<nettest::TestBody>(outcome->response->sBuffer);
  ASSERT_TRUE(body);
  EXPECT_EQ(body->text, "echo hello");
  // echoReply puts the command it decoded into the number, so this is the request's 207 and not
  // the 1 that exchange() sends in the body.
  EXPECT_EQ(body->number, 207);
  EXPECT_FALSE(interface->isRunning());
  EXPECT_TRUE(interface->isFinish());
  // The upward traffic is the posted body plus a fixed 430: a body of 200 bytes counts as 630.
  EXPECT_EQ(interface->upFlow(), static_cast<long>(interface->retryPostData().size()) + 430);
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_FALSE(requests[0].headers.value("Content-Type")) << "the body goes out without a content type";
  EXPECT_EQ(platform::dataFromString(requests[0].body), interface->retryPostData());
  EXPECT_EQ(interface->idleLimit(), 20) << "after the first response the limit is the time-out itself";
}

TEST_F(CommunicateInterfaceTest, FailedExchangesReachTheDelegateWithTheirCodes) {
  struct Case {
    const char* name;
    testsupport::HTTPTestResponse response;
    std::string domain;
    int code;
  };
  // The status 502 does not show in the result: code 7 is what the envelope gives for any bytes
  // that are no packet. The last case announces 1000 bytes, sends the five of "short" and closes,
  // which comes back as the platform's own error.
  const std::vector<Case> cases = {
      {"an HTTP error with a body that is no packet", nettest::answer(502, "<html>bad gateway</html>"),
       "AnalyticsErrorDomain", 7},
      {"an empty reply", nettest::answer(200), "AnalyticsErrorDomain", 13},
      {"a connection dropped in the middle", nettest::cutShort(), "NSURLErrorDomain", -1005},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.route("/fail", c.response);
    auto outcome = exchange(makeInterface("/fail"));
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->domain, c.domain);
    EXPECT_EQ(outcome->error->code, c.code);
    EXPECT_EQ(outcome->calls, 1);
  }
}

TEST_F(CommunicateInterfaceTest, RedirectsAreFollowedOnlyWithinTheOriginOrToHttps) {
  auto redirect = [](std::string location, int status = 302) { return nettest::redirectTo(std::move(location), status); };
  // Same origin: the same bytes are posted again to the new place, which the traffic report names.
  server_.route("/moved", redirect(server_.url("/upload")));
  auto interface = makeInterface("/moved");
  auto outcome = exchange(interface);
  ASSERT_TRUE(outcome->response) << (outcome->error ? outcome->error->description : "");
  EXPECT_EQ(interface->servUrl, server_.url("/upload"));
  auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  // Many clients turn a POST into a GET on a 302; here the method and the body have to survive the
  // hop.
  EXPECT_EQ(requests[1].method, "POST");
  EXPECT_EQ(requests[1].body, requests[0].body);

  // Another host over plain http: refused, nothing sent there.
  const std::string elsewhere = "http://localhost:" + std::to_string(server_.port()) + "/upload";
  server_.route("/away", redirect(elsewhere, 307));
  const size_t before = server_.requestCount();
  outcome = exchange(makeInterface("/away"));
  ASSERT_TRUE(outcome->error);
  EXPECT_EQ(outcome->error->code, platform::URLErrorHTTPTooManyRedirects);
  // The one new request is the post to /away. A followed redirect would have made it two, because
  // the target is this server as well.
  EXPECT_EQ(server_.requestCount(), before + 1);

  // Another host over https is followed (here to a closed port, so the follow fails to connect).
  server_.route("/secure", redirect("https://localhost:1/upload", 307));
  outcome = exchange(makeInterface("/secure"));
  ASSERT_TRUE(outcome->error);
  // The exact connection error is left open; that it is not the redirect code shows the hop was
  // tried.
  EXPECT_NE(outcome->error->code, platform::URLErrorHTTPTooManyRedirects);
  EXPECT_EQ(outcome->error->domain, "NSURLErrorDomain");

  // More than five hops, even within the origin.
  for (int hop = 0; hop < 6; ++hop) server_.route("/hop" + std::to_string(hop), redirect(server_.url("/hop" + std::to_string(hop + 1))));
  // Gives the last hop a real answer, so a limit that is too generous would end in a request here
  // and not in a missing route.
  server_.route("/hop6", {});
  const size_t beforeHops = server_.requestCount();
  outcome = exchange(makeInterface("/hop0"));
  ASSERT_TRUE(outcome->error);
  EXPECT_EQ(outcome->error->code, platform::URLErrorHTTPTooManyRedirects);
  // /hop0 is the first request and /hop1 to /hop5 are the five followed hops. The redirect from
  // /hop5 to /hop6 would be the sixth and is refused.
  EXPECT_EQ(server_.requestCount(), beforeHops + 6) << "the first request and five followed hops";
}

TEST_F(CommunicateInterfaceTest, StartFailuresComeAtOnce) {
  platform::NetworkReachability::setForcedStatus(platform::NotReachable);
  auto interface = makeInterface();
  auto outcome = std::make_shared<Outcome>();
  // The run loop is not turned between this call and the check, so the error has to be delivered
  // from inside the call.
  interface->communicateWithSeverAsync(nettest::request(207, nettest::body(1, "x")), outcome, 0);
  ASSERT_TRUE(outcome->error) << "before the call returns";
  EXPECT_EQ(outcome->error->code, 11);
  EXPECT_EQ(outcome->error->description, "error network not avaliable");
  EXPECT_FALSE(interface->isRunning());
  platform::NetworkReachability::setForcedStatus(platform::ReachableViaWiFi);
  EXPECT_TRUE(exchange(interface)->response) << "a later start is accepted";

  auto noURL = makeInterface();
  noURL->servUrl.reset();
  outcome = std::make_shared<Outcome>();
  noURL->communicateWithSeverAsync(nettest::request(207, nettest::body(1, "x")), outcome, 0);
  ASSERT_TRUE(outcome->error);
  EXPECT_EQ(outcome->error->code, 15);
  // The one request is the successful exchange above; neither failed start reached the server.
  EXPECT_EQ(server_.requestCount(), 1u);
}

TEST_F(CommunicateInterfaceTest, SilenceEndsTheExchangeAndTheNextOneRunsNormally) {
  server_.route("/silent", nettest::silence());
  auto interface = makeInterface("/silent");
  auto outcome = std::make_shared<Outcome>();
  interface->communicateWithSeverAsync(nettest::request(207, nettest::body(1, "x")), outcome, 0);
  EXPECT_EQ(interface->idleLimit(), 45) << "a time-out of 0 on Wi-Fi allows 45 s before the first response";
  // A second start while this one runs changes nothing.
  interface->communicateWithSeverAsync(nettest::request(207, nettest::body(1, "again")), outcome, 5);
  // A limit taken from the second call's time-out of 5 would show here.
  EXPECT_EQ(interface->idleLimit(), 45);
  // The clock is moved only once the request has arrived, so the wait that follows is spent on the
  // silent server and not on connecting.
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return server_.requestCount() == 1; }, 5));
  platform::RunLoop::main().runFor(45);
  EXPECT_FALSE(outcome->error) << "not before the limit";
  // The limit has to be passed, not just reached: nothing at 45 s, the error by 46 s.
  platform::RunLoop::main().runFor(1);
  ASSERT_TRUE(outcome->error);
  // The code -1005 is also that of a dropped connection, so only the domain tells the two apart.
  EXPECT_EQ(outcome->error->domain, "AnalyticsNetworkTimeOutError");
  EXPECT_EQ(outcome->error->code, -1005);
  EXPECT_FALSE(interface->isRunning());

  // The same interface is used again, which shows that the time-out left it ready for another
  // start.
  interface->servUrl = server_.url("/upload");
  EXPECT_TRUE(exchange(interface)->response);
}

}  // namespace
