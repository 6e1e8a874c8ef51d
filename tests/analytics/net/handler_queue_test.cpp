// The request queue and its handlers against a real server on 127.0.0.1: answers, errors that end
// a request, retries of network failures on the hand-driven clock (30, 60, 120 s apart), time-outs,
// dropped connections, refused redirects, the upload confirmer and priorities.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "analytics/ana_log.hpp"
#include "analytics/net/ana_net_work_handler_queue.hpp"
#include "platform/net/network_reachability.hpp"
#include "platform/net/url_connection.hpp"
#include "platform/net/url_error.hpp"
#include "tests/analytics/analytics_test_support.hpp"
#include "tests/analytics/net/net_test_support.hpp"

namespace {

// Runs the handler queue on its own threads against a real server while the test thread watches.
// send() queues a package under a registered key, the queue makes the handler, and the handler
// stores its result under its mutex, which a test locks after polling for the end with waitFor.
// Two kinds of time are in play: waitFor measures real time, while retry pauses and idle time-outs
// run on a manual clock that stands still until a test advances it. The queue, the traffic
// recorder and the confirmer are shared by the process, so TearDown empties the queue before it
// lets go of the other two.
bool waitFor(const std::function<bool()>& condition, double seconds = 10) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The callbacks arrive while the test thread is polling, so tests wait for isFinished() and then
// take the mutex before they read response or error.
class RecordingHandler : public AnalyticsNetwokHandler {
 public:
  void finishWithResponse(const std::shared_ptr<NSResponsePackage>& r) override {
    std::lock_guard lock(mutex);
    response = r;
  }
  void failWithResponse(const platform::Error& e) override {
    std::lock_guard lock(mutex);
    error = e;
  }
  void onRequestCancel() override { refused = true; }

  std::mutex mutex;
  std::shared_ptr<NSResponsePackage> response;
  std::optional<platform::Error> error;
  // Atomic because the tests read it without taking the mutex.
  std::atomic<bool> refused{false};
};

class TrafficLog : public AnaCommunicationNetFlowDelegate {
 public:
  void onNetFlowHappened(const std::string& url, const std::string& status, long, bool, long, long, double) override {
    std::lock_guard lock(mutex);
    statuses.push_back(status);
    urls.push_back(url);
  }
  // Returns a copy made under the lock, so the comparison that follows cannot meet a report being
  // added.
  std::vector<std::string> all() {
    std::lock_guard lock(mutex);
    return statuses;
  }
  std::mutex mutex;
  std::vector<std::string> statuses;
  std::vector<std::string> urls;
};

class Confirmer : public AnaUploadConformer {
 public:
  bool confirmUpload() override { return allow; }
  // Flipped by the test while handlers may be asking. It starts as true, so uploads go through
  // unless a test says otherwise.
  std::atomic<bool> allow{true};
};

class HandlerQueueTest : public anatest::SandboxTest {
 protected:
  void SetUp() override {
    anatest::SandboxTest::SetUp();
    platform::Clock::setCurrent(clock_);
    platform::NetworkReachability::setForcedStatus(platform::ReachableViaWiFi);
    AnaProtocolDataRegister::sharedInstance().resetForTesting();
    AnaProtocolDataRegister::sharedInstance().registResponseObjectType<nettest::TestBody>(nettest::kTestReplyCommand);
    // The key must be the string send() writes into its packages; the queue drops a package whose
    // key nobody registered.
    queue().registHandlerClass<RecordingHandler>("RecordingHandler");
    AnaNetworkHandlerBase::setNetFlowRecorder(traffic_);
    AnalyticsNetwokHandler::setUploadConfirmer(confirmer_);
    // Runs on the server's thread while a test may be setting a new script, hence the lock.
    server_.setHandler([this](const testsupport::RecordedHTTPRequest& request) {
      std::lock_guard lock(scriptMutex_);
      // With no script, or once it is used up, requests get the proper reply. A test that expects
      // failures must therefore script one answer for each attempt.
      if (script_.empty()) return nettest::echoReply(request);
      testsupport::HTTPTestResponse next = script_.front();
      script_.erase(script_.begin());
      // A status of 0 uses up a place in the script but still gets the proper reply, so a success
      // can follow scripted failures.
      return next.status == 0 ? nettest::echoReply(request) : next;
    });
  }
  void TearDown() override {
    // A handler left waiting for a retry on the hand-driven clock would wait for ever.
    for (const auto& handler : sent_) queue().cancelRequest(handler);
    queue().cancelAllOperations();
    // The recorder, the confirmer and the forced network status are taken away only after this
    // wait, because a handler still running could use them.
    queue().waitUntilAllOperationsAreFinished();
    AnaNetworkHandlerBase::setNetFlowRecorder({});
    AnalyticsNetwokHandler::setUploadConfirmer({});
    platform::NetworkReachability::setForcedStatus(std::nullopt);
    anatest::SandboxTest::TearDown();
  }

  static AnaNetWorkHandlerQueue& queue() { return AnaNetWorkHandlerQueue::sharedInstance(); }

  // Answers in this order; a status of 0 means the proper reply.
  void script(std::vector<testsupport::HTTPTestResponse> answers) {
    std::lock_guard lock(scriptMutex_);
    script_ = std::move(answers);
  }

  // The command doubles as the number in the body. Returns null when the queue makes no handler.
  std::shared_ptr<RecordingHandler> send(int cmd = 207, int priority = 1) {
    auto request = std::make_shared<AnaRequestDataPackage>(nettest::request(cmd, nettest::body(cmd, "x")), priority,
                                                           "RecordingHandler", server_.url("/analytics/upload"));
    // The retry tests depend on this flag being set on the package.
    request->needRetry = true;
    auto handler = std::dynamic_pointer_cast<RecordingHandler>(queue().addRequest(request));
    // Kept so that TearDown can cancel each handler, also when a test stops early at a failed
    // assertion.
    if (handler) sent_.push_back(handler);
    return handler;
  }

  // Moves the clock a quarter second at a time, letting the handler's thread keep up, until `done`.
  // Only for waits where no answer is on its way: a step taken while a real exchange is in flight
  // could end it with a time-out that a loaded machine did not deserve.
  bool stepUntil(const std::function<bool()>& done, int maxSeconds) {
    // maxSeconds counts seconds of the manual clock, four steps to each: 240 makes at most 960
    // steps, and at a real millisecond or more per step that is about a second of waiting.
    for (int i = 0; i < maxSeconds * 4 && !done(); ++i) {
      clock_->advance(0.25);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The last step may have set off work that is still under way, so the condition gets up to two
    // more real seconds.
    return waitFor(done, 2);
  }

  std::shared_ptr<platform::ManualClock> clock_ = std::make_shared<platform::ManualClock>();
  std::shared_ptr<TrafficLog> traffic_ = std::make_shared<TrafficLog>();
  std::shared_ptr<Confirmer> confirmer_ = std::make_shared<Confirmer>();
  std::mutex scriptMutex_;
  std::vector<testsupport::HTTPTestResponse> script_;
  // These references keep the handlers alive. A test that checks for their release has to clear
  // the list first.
  std::vector<std::shared_ptr<AnaNetworkHandlerBase>> sent_;
  // Last, so it is stopped first: its thread may still be answering from the script.
  testsupport::HTTPTestServer server_;
};

TEST_F(HandlerQueueTest, AnAnswerReachesTheHandlerAndIsReported) {
  auto handler = send();
  ASSERT_TRUE(handler);
  ASSERT_TRUE(waitFor([&] { return handler->isFinished(); }));
  std::lock_guard lock(handler->mutex);
  ASSERT_TRUE(handler->response);
  EXPECT_EQ(std::dynamic_pointer_cast<nettest::TestBody>(handler->response->sBuffer)->text, "echo x");
  EXPECT_EQ(traffic_->all(), std::vector<std::string>{"FINISH"});
  EXPECT_EQ(traffic_->urls.front(), server_.url("/analytics/upload"));
}

TEST_F(HandlerQueueTest, ErrorsOutsideTheNetworkEndTheRequestAtOnce) {
  struct Case {
    const char* name;
    testsupport::HTTPTestResponse answer;
    int code;
  };
  const std::vector<Case> cases = {
      {"a reply that does not unwrap", nettest::answer(500, "<html>oops</html>"), 7},
      {"a redirect to another host over http",
       nettest::redirectTo("http://localhost:9/elsewhere"),
       platform::URLErrorHTTPTooManyRedirects},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script({c.answer});
    const size_t before = server_.requestCount();
    auto handler = send();
    ASSERT_TRUE(waitFor([&] { return handler->isFinished(); }));
    // More than the three retry pauses together (30 + 60 + 120 = 210 s), so a retry planned by
    // mistake would come due. The short real sleep then gives it time to reach the server.
    clock_->advance(600);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(server_.requestCount(), before + 1) << "never retried";
    std::lock_guard lock(handler->mutex);
    ASSERT_TRUE(handler->error);
    EXPECT_EQ(handler->error->code, c.code);
  }
}

TEST_F(HandlerQueueTest, NetworkFailuresAreRetriedThirtySixtyAndOneHundredTwentySecondsApartThenGiveUp) {
  // An empty 200 ends an attempt with code 13, which is retried, unlike the code 7 of a reply that
  // does not unwrap.
  const testsupport::HTTPTestResponse empty = nettest::answer(200);
  // One answer for the first attempt and one for each of the three retries. A fifth request would
  // find the script used up, get the proper reply and end in success, so the error checked below
  // also shows that the retries stop.
  script({empty, empty, empty, empty});
  auto handler = send();
  ASSERT_TRUE(waitFor([&] { return server_.requestCount() == 1; }));
  struct Retry {
    double pause;
    size_t count;  // requests seen once it has gone out
  };
  for (const Retry& retry : std::vector<Retry>{{30, 2}, {60, 3}, {120, 4}}) {
    const double pause = retry.pause;
    const size_t count = retry.count;
    SCOPED_TRACE(pause);
    // The clock may move only after the handler has counted the retry; moved earlier, the step
    // could be lost before the pause began. For the row {30, 2} this waits for a retry count of 1,
    // which is the second request to come.
    ASSERT_TRUE(waitFor([&] { return handler->currentRetryCount() == static_cast<int>(count - 1); }));
    // Stops one second short, at 29 of 30 s in the first round, and the real sleep gives a retry
    // sent too early the time to show up.
    clock_->advance(pause - 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(server_.requestCount(), count - 1) << "not before the pause is over";
    clock_->advance(1);
    ASSERT_TRUE(waitFor([&] { return server_.requestCount() == count; }));
  }
  ASSERT_TRUE(waitFor([&] { return handler->isFinished(); }));
  std::lock_guard lock(handler->mutex);
  ASSERT_TRUE(handler->error);
  EXPECT_EQ(handler->error->code, 13);
  EXPECT_EQ(handler->error->description, "response data is nil");
  EXPECT_EQ(traffic_->all(), std::vector<std::string>{"FAIL"}) << "retried attempts are not reported";
  // Three doublings end at 240, so the first attempt had 30: 30, 60, 120, 240.
  EXPECT_EQ(handler->timeout(), 240) << "the time-out doubled with each retry";
}

TEST_F(HandlerQueueTest, WithoutANetworkNothingIsSentAndTheRequestGivesUpWithCode11) {
  platform::NetworkReachability::setForcedStatus(platform::NotReachable);
  auto handler = send();
  int retries = 0;
  for (double pause : {30, 60, 120}) {
    ++retries;
    // Attempts without a network are counted and paused like failed exchanges, so the retry count
    // is the only sign of progress here: the server never sees a request.
    ASSERT_TRUE(waitFor([&] { return handler->currentRetryCount() == retries; }));
    clock_->advance(pause);
  }
  ASSERT_TRUE(waitFor([&] { return handler->isFinished(); }));
  EXPECT_EQ(server_.requestCount(), 0u);
  std::lock_guard lock(handler->mutex);
  ASSERT_TRUE(handler->error);
  EXPECT_EQ(handler->error->code, 11);
  // One report for the whole request, not one for each of the four attempts.
  EXPECT_EQ(traffic_->all(), std::vector<std::string>{"FAIL"});
}

TEST_F(HandlerQueueTest, ADroppedConnectionAndASilentServerAreRetried) {
  // Three attempts: the first is cut off, the second gets no answer, the third gets the proper
  // reply. The two lost attempts are each reported as TIMEOUT although they are retried, whereas
  // retried empty replies leave no report.
  script({nettest::cutShort(), nettest::silence(), nettest::answer(0)});
  auto handler = send();
  // The clock moves only while the handler waits on it: for its retry, or on a server known to be
  // silent; the answered exchanges run in real time however slow the machine is.
  ASSERT_TRUE(waitFor([&] { return handler->currentRetryCount() == 1; }));
  EXPECT_EQ(server_.requestCount(), 1u);
  // Ends the first retry pause; the next request then meets the silent server.
  clock_->advance(30);
  ASSERT_TRUE(waitFor([&] { return server_.requestCount() == 2; }));
  // Here the time has to run until the idle limit ends the silent exchange. The 240 s are an upper
  // bound for the loop, which stops as soon as the second retry is counted.
  ASSERT_TRUE(stepUntil([&] { return handler->currentRetryCount() == 2; }, 2 * 60 * 2));
  // The second pause is 60 s, counted from a clock that stepUntil has already moved on.
  clock_->advance(60);
  ASSERT_TRUE(waitFor([&] { return handler->isFinished(); }));
  EXPECT_EQ(server_.requestCount(), 3u);
  std::lock_guard lock(handler->mutex);
  EXPECT_TRUE(handler->response);
  // A dropped connection is the platform's code -1005, reported like the idle time-out.
  EXPECT_EQ(traffic_->all(), (std::vector<std::string>{"TIMEOUT", "TIMEOUT", "FINISH"}));
}

// Cancelling a handler (as the exit does) while its server keeps silent ends the exchange too: the
// connection stops and nothing of it is left holding the other alive.
TEST_F(HandlerQueueTest, ACancelledHandlerEndsTheExchangeInFlight) {
  script({nettest::silence()});
  auto handler = send();
  // Both conditions are needed: the server has the request and the connection is still loading, so
  // the cancel really meets an exchange in flight.
  ASSERT_TRUE(waitFor([&] { return server_.requestCount() == 1 && platform::URLConnection::loadsInFlight() == 1; }));
  // A weak reference, so that the test does not itself keep alive the object whose release it
  // checks.
  std::weak_ptr<CommunicateMethod> engine = handler->engine();
  queue().cancelRunningHandlers();
  ASSERT_TRUE(waitFor([&] { return handler->isFinished(); }));
  EXPECT_TRUE(waitFor([] { return platform::URLConnection::loadsInFlight() == 0; }, 5));
  // sent_ and handler are the test's own strong references. The check for expiry below can only
  // succeed once both are gone.
  sent_.clear();
  handler.reset();
  queue().waitUntilAllOperationsAreFinished();
  EXPECT_TRUE(waitFor([&] { return engine.expired(); }, 5)) << "the interface and its connection still hold each other";
}

TEST_F(HandlerQueueTest, ARefusalOfTheConfirmerSendsNothingAndTheQueueGoesOn) {
  confirmer_->allow = false;
  auto refused = send();
  ASSERT_TRUE(waitFor([&] { return refused->isFinished(); }));
  // A refusal finishes the handler too, so isFinished() alone does not tell it from an upload; the
  // cancel callback does.
  EXPECT_TRUE(refused->refused);
  EXPECT_EQ(server_.requestCount(), 0u);
  confirmer_->allow = true;
  auto next = send();
  ASSERT_TRUE(waitFor([&] { return next->isFinished(); }));
  // Counts the second request alone, since the refused one never left.
  EXPECT_EQ(server_.requestCount(), 1u);
}

TEST_F(HandlerQueueTest, HigherPriorityRunsFirstWhenASlotFrees) {
  // Suspended first, so that all three requests are waiting before one may start; otherwise the
  // first sent could take the slot whatever its priority. With a single slot they also run one
  // after another, so the order at the server is the order in which they started.
  queue().operations().setSuspended(true);
  queue().operations().setMaxConcurrentOperationCount(1);
  std::vector<std::shared_ptr<RecordingHandler>> handlers = {send(1000, 0), send(1001, 1), send(1002, 2)};
  queue().operations().setSuspended(false);
  ASSERT_TRUE(waitFor([&] { return handlers[0]->isFinished() && handlers[1]->isFinished() && handlers[2]->isFinished(); }));
  // The queue is shared by the process, so the usual limit has to be put back for the tests that
  // follow.
  queue().operations().setMaxConcurrentOperationCount(AnaNetWorkHandlerQueue::kMaxConcurrentHandlers);
  std::vector<int> order;
  for (const auto& request : server_.requests()) {
    // The command inside each posted envelope tells which request it was, as all three go to the
    // same address.
    auto decoded = decodeUploadRequest(platform::dataFromString(request.body), "detail", analyticsDefaultBodyKey());
    order.push_back(std::get<AnaUploadRequest>(decoded).record.cmd);
  }
  // They were sent in the order 1000, 1001, 1002 with rising priority, so plain arrival order
  // would give the reverse of this.
  EXPECT_EQ(order, (std::vector<int>{1002, 1001, 1000}));
}

// A handler that throws while it starts ends as finished, and the log names its own class.
class ThrowingHandler : public AnalyticsNetwokHandler {
 protected:
  void prepare(const std::shared_ptr<AnaRequestDataPackage>&) override { throw std::runtime_error("boom"); }
};

TEST_F(HandlerQueueTest, AHandlerThatThrowsEndsAndTheLogNamesItsClass) {
  std::vector<std::string> lines;
  std::mutex linesMutex;
  AnaLog::setLogLevel(1);
  // The sink holds lines and linesMutex by reference and may be called from a handler's thread,
  // hence the lock.
  AnaLog::setSinkForTesting([&](std::string_view line) {
    std::lock_guard lock(linesMutex);
    lines.emplace_back(line);
  });
  queue().registHandlerClass<ThrowingHandler>("ThrowingHandler");
  auto request = std::make_shared<AnaRequestDataPackage>(nettest::request(207, nettest::body(207, "x")), 1,
                                                         "ThrowingHandler", server_.url("/analytics/upload"));
  ASSERT_TRUE(queue().addRequest(request));
  // An operation that ended in an exception must still count as finished, or this wait would not
  // return. It also makes sure the log line has been written before the sink is removed.
  queue().waitUntilAllOperationsAreFinished();
  // Has to happen before the locals captured by the sink go out of scope.
  AnaLog::setSinkForTesting(nullptr);
  AnaLog::setLogLevel(0);
  std::lock_guard lock(linesMutex);
  // Comparing the whole list also shows that the exception was logged exactly once.
  EXPECT_EQ(lines, std::vector<std::string>{
                       "ERROR: got error when running (anonymous namespace)::ThrowingHandler got excepyion boom "});
}

TEST_F(HandlerQueueTest, ARequestWithoutARegisteredHandlerIsDropped) {
  auto request = std::make_shared<AnaRequestDataPackage>();
  request->handlerKey = "NobodyRegisteredThis";
  // The queue answers with a null handler, which is why send() checks before it keeps one.
  EXPECT_FALSE(queue().addRequest(request));
  EXPECT_EQ(AnaRequestDataPackage().serverUrl, "http://127.0.0.1:8620/analytics/upload");
}

}  // namespace
