/*
 * Loads URLs from a local test server through URLConnection, both with a delegate and with the
 * blocking call, and checks what the caller receives and which bytes the server was sent. A
 * delegate test creates a connection, runs the loop until the recording delegate is done, and then
 * compares the recorded events, body and error. Nothing is delivered inside create(), so such a
 * test has to run the loop before it looks. Blocking calls return their result directly and need
 * no running loop. The server keeps each request as raw text, which lets some tests compare a
 * request byte for byte.
 */
#include "platform/net/url_connection.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/foundation/thread.hpp"
#include "platform/net/testing/http_test_server.hpp"
#include "tests/platform/net/net_test_support.hpp"
#include "tests/support/refused_port.hpp"

namespace {

using nettest::RecordingDelegate;
using platform::URLConnection;
using platform::URLRequest;
using testsupport::HTTPTestResponse;
using testsupport::HTTPTestServer;

using URLConnectionTest = nettest::NetworkTest;

// The steady clock is not moved by changes to the system time, so the time limits in these tests
// hold.
double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(URLConnectionTest, DeliversResponseDataAndFinishInOrderOnTheStartingThread) {
  HTTPTestServer server;
  HTTPTestResponse chunked;
  chunked.headers = {{"Content-Type", "text/plain; charset=GBK"}};
  // The body is 3003 bytes long and goes out in four pieces 20 milliseconds apart, so the data
  // must reach the delegate in more than one callback.
  chunked.body = std::string(3000, 'x') + "end";
  chunked.chunked = true;
  chunked.pieceSize = 1000;
  chunked.delayBetweenPieces = 0.02;
  server.route("/chunked", chunked);

  auto delegate = std::make_shared<RecordingDelegate>();
  auto connection = URLConnection::create(URLRequest(server.url("/chunked")), delegate);
  // A caller can therefore finish its own setup after create() returns without missing an event.
  EXPECT_TRUE(delegate->events.empty()) << "nothing is delivered inside create()";
  ASSERT_TRUE(runUntilDone(*delegate));

  // collapsed() merges repeated "data" events, because how many callbacks the pieces turn into
  // depends on timing. Their number is checked separately below.
  EXPECT_EQ(nettest::collapsed(delegate->events),
            (std::vector<std::string>{"send", "response 200", "data", "cache", "finish"}));
  for (auto thread : delegate->threads) EXPECT_EQ(thread, std::this_thread::get_id());
  EXPECT_EQ(delegate->body, chunked.body);
  EXPECT_EQ(delegate->response.textEncodingName(), std::optional<std::string>("GBK"));
  EXPECT_EQ(delegate->response.mimeType(), "text/plain");
  EXPECT_EQ(delegate->response.expectedContentLength(), -1) << "a chunked answer announces no length";
  EXPECT_GE(std::count(delegate->events.begin(), delegate->events.end(), "data"), 2) << "pieces arrive as they come";
  // The count covers the 3003 bytes of the body and leaves out the size lines that chunked
  // transfer puts around the pieces.
  EXPECT_EQ(connection->countOfBytesReceived(), chunked.body.size());
}

TEST_F(URLConnectionTest, ConnectionsStartedOnAWorkerLoopDeliverThere) {
  HTTPTestServer server;
  server.route("/worker", HTTPTestResponse{200, "", {}, "from worker"});
  auto delegate = std::make_shared<RecordingDelegate>();
  // Set on the worker and polled on the main thread, so it has to be atomic.
  std::atomic<bool> done{false};
  std::thread::id workerId;
  {
    platform::Thread worker(
        "net-test-worker",
        [&](platform::Thread&) {
          workerId = std::this_thread::get_id();
          // Raises the flag only after the base class has recorded the finish, so the record is
          // complete by the time the main thread sees the flag.
          struct Flagging : RecordingDelegate {
            std::atomic<bool>* done = nullptr;
            void connectionDidFinishLoading(URLConnection& c) override {
              RecordingDelegate::connectionDidFinishLoading(c);
              *done = true;
            }
          };
          auto flagging = std::make_shared<Flagging>();
          flagging->done = &done;
          // This and workerId are written without a lock. That holds because the main thread reads
          // them only after the block has ended and the worker has been joined.
          delegate = flagging;
          // The connection belongs to the loop of the thread that creates it. The worker therefore
          // has to go on running its loop after this body returns, or nothing would be delivered.
          URLConnection::create(URLRequest(server.url("/worker")), flagging);
        },
        platform::Thread::Loop::RunAfterBody);
    ASSERT_TRUE(loop.runUntil([&] { return done.load(); }, 5.0));
  }  // the worker stops and joins here
  EXPECT_EQ(delegate->body, "from worker");
  for (auto thread : delegate->threads) EXPECT_EQ(thread, workerId);
}

// An HTTP error status is still an answer: the load finishes and reports no error, and the caller
// has to look at the status. The second path shows that an answer without a body finishes as well.
TEST_F(URLConnectionTest, AnswersOfErrorStatusesFinishWithTheirBody) {
  HTTPTestServer server;
  HTTPTestResponse missing;
  missing.status = 404;
  missing.body = "gone";
  server.route("/missing", missing);
  HTTPTestResponse empty;
  server.route("/empty", empty);

  for (const char* path : {"/missing", "/empty"}) {
    auto delegate = std::make_shared<RecordingDelegate>();
    URLConnection::create(URLRequest(server.url(path)), delegate);
    ASSERT_TRUE(runUntilDone(*delegate));
    EXPECT_TRUE(delegate->finished) << path;
    EXPECT_FALSE(delegate->error) << path;
  }
}

TEST_F(URLConnectionTest, CancelledConnectionsDeliverNothingMore) {
  HTTPTestServer server;
  HTTPTestResponse slow;
  // Four pieces 50 milliseconds apart need about 0.15 seconds, so the half second the loop runs
  // below is long enough for pieces sent after the cancel to show up.
  slow.body = std::string(4000, 'y');
  slow.pieceSize = 1000;
  slow.chunked = true;
  slow.delayBetweenPieces = 0.05;
  server.route("/slow", slow);

  // Cancelled before anything arrived.
  auto early = std::make_shared<RecordingDelegate>();
  auto first = URLConnection::create(URLRequest(server.url("/slow")), early);
  // The loop has not run since create(), so not even the "send" event may be recorded.
  first->cancel();

  // Cancelled from inside its first data callback, with more pieces on the way.
  struct CancelOnData : RecordingDelegate {
    void connectionDidReceiveData(URLConnection& c, platform::ByteView data) override {
      // The piece is recorded before the cancel, so exactly one "data" event is expected. The
      // cancel itself runs inside the connection's own callback, which the connection has to
      // allow.
      RecordingDelegate::connectionDidReceiveData(c, data);
      c.cancel();
    }
  };
  auto midway = std::make_shared<CancelOnData>();
  // Watches the delegate without keeping it alive, so that the end of the test can see whether the
  // connection still holds it.
  std::weak_ptr<RecordingDelegate> midwayWatch = midway;
  auto second = URLConnection::create(URLRequest(server.url("/slow")), midway);

  loop.runFor(0.5);
  EXPECT_TRUE(early->events.empty());
  EXPECT_EQ(nettest::collapsed(midway->events), (std::vector<std::string>{"send", "response 200", "data"}));
  // Counted on the full list, since collapsed() would hide a second piece delivered after the
  // cancel.
  EXPECT_EQ(std::count(midway->events.begin(), midway->events.end(), "data"), 1);
  // Gives up the test's own reference. The connection object is still alive in second, so the
  // delegate can only be gone if cancelling released it.
  midway.reset();
  EXPECT_TRUE(midwayWatch.expired()) << "a cancelled connection lets its delegate go";
}

TEST_F(URLConnectionTest, SilenceBeyondTheTimeOutFailsWithinTheLimit) {
  HTTPTestServer server;
  HTTPTestResponse silent;
  silent.neverAnswer = true;
  server.route("/silent", silent);

  URLRequest request(server.url("/silent"));
  request.setTimeoutInterval(0.3);
  auto delegate = std::make_shared<RecordingDelegate>();
  auto start = std::chrono::steady_clock::now();
  URLConnection::create(request, delegate);
  // The wait is much longer than the limit asked for, so a failure that comes late is measured
  // below and does not just end the wait.
  ASSERT_TRUE(runUntilDone(*delegate, 20.0));
  const double elapsed = secondsSince(start);
  ASSERT_TRUE(delegate->error);
  EXPECT_EQ(delegate->error->code, platform::URLErrorTimedOut);
  EXPECT_EQ(delegate->error->domain, platform::kURLErrorDomain);
  // Slightly under 0.3, to leave room for rounding in the timers.
  EXPECT_GE(elapsed, 0.29);
  EXPECT_LT(elapsed, 4.0) << "long before the default time-out";
}

TEST_F(URLConnectionTest, SlowButSteadyAnswersDoNotTimeOut) {
  HTTPTestServer server;
  HTTPTestResponse trickle;
  trickle.body = "abcdefgh";
  trickle.pieceSize = 1;
  trickle.chunked = true;
  trickle.delayBetweenPieces = 0.1;  // 0.8 s in all, never 0.5 s of silence
  server.route("/trickle", trickle);
  URLRequest request(server.url("/trickle"));
  // The limit is shorter than the whole answer but longer than each gap between pieces, so the
  // load succeeds only if each arrival starts the time-out anew.
  request.setTimeoutInterval(0.5);
  auto delegate = std::make_shared<RecordingDelegate>();
  URLConnection::create(request, delegate);
  ASSERT_TRUE(runUntilDone(*delegate));
  EXPECT_TRUE(delegate->finished);
  EXPECT_EQ(delegate->body, "abcdefgh");
}

TEST_F(URLConnectionTest, RefusedConnectionsFail) {
  const testsupport::RefusedPort refused;
  auto delegate = std::make_shared<RecordingDelegate>();
  URLConnection::create(URLRequest(refused.url()), delegate);
  ASSERT_TRUE(runUntilDone(*delegate));
  ASSERT_TRUE(delegate->error);
  EXPECT_EQ(delegate->error->code, platform::URLErrorCannotConnectToHost);
  // The error carries the URL that failed, so a caller with several loads can tell which one it
  // belongs to.
  EXPECT_EQ(delegate->error->userInfo["NSErrorFailingURLStringKey"].asString(), refused.url());
}

TEST_F(URLConnectionTest, OnlyWebURLsAreLoaded) {
  auto delegate = std::make_shared<RecordingDelegate>();
  URLConnection::create(URLRequest("file:///etc/passwd"), delegate);
  // Even a URL that is turned down at once is reported through the delegate, so callers need only
  // one path for failures.
  ASSERT_TRUE(runUntilDone(*delegate));
  ASSERT_TRUE(delegate->error);
  EXPECT_EQ(delegate->error->code, platform::URLErrorUnsupportedURL);
  EXPECT_TRUE(delegate->body.empty());
}

TEST_F(URLConnectionTest, RedirectsAreOfferedAndNotFollowedSilently) {
  HTTPTestServer server;
  HTTPTestResponse moved;
  moved.status = 302;
  moved.headers = {{"Location", "/target"}};
  moved.body = "moved";
  server.route("/old", moved);
  HTTPTestResponse target;
  target.body = "target body";
  server.route("/target", target);

  // A delegate without onRedirect declines the new request. The 302 is then delivered as an
  // ordinary answer with its own body.
  auto refusing = std::make_shared<RecordingDelegate>();
  URLConnection::create(URLRequest(server.url("/old")), refusing);
  ASSERT_TRUE(runUntilDone(*refusing));
  EXPECT_EQ(nettest::collapsed(refusing->events),
            (std::vector<std::string>{"send", "redirect 302", "response 302", "data", "finish"}));
  EXPECT_EQ(refusing->body, "moved");
  EXPECT_EQ(server.requestCount(), 1u) << "the target was never asked for";

  // A caller that posts the same bytes again to the new place.
  auto reposting = std::make_shared<RecordingDelegate>();
  // The proposed request already points to the new place and has become a GET. The callback
  // changes a copy and returns it, and the returned request is the one that is sent.
  reposting->onRedirect = [](const URLRequest& proposed, const platform::URLResponse*) {
    EXPECT_EQ(proposed.effectiveMethod(), "GET") << "a 302 turns a POST into a GET";
    URLRequest again = proposed;
    again.setHTTPMethod("POST");
    again.setHTTPBody(platform::dataFromString("payload"));
    return std::optional<URLRequest>(again);
  };
  URLRequest post(server.url("/old"));
  post.setHTTPBody(platform::dataFromString("payload"));
  auto connection = URLConnection::create(post, reposting);
  ASSERT_TRUE(runUntilDone(*reposting));
  EXPECT_EQ(reposting->body, "target body");
  EXPECT_EQ(connection->currentRequest().url(), server.url("/target"));
  auto requests = server.requests();
  // One request came from the refusing load and two from this one, the original POST and the one
  // sent to the target.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2].method, "POST");
  EXPECT_EQ(requests[2].path, "/target");
  EXPECT_EQ(requests[2].body, "payload");

  // A request that asks to follow is led on by the default delegate.
  auto following = std::make_shared<RecordingDelegate>();
  URLRequest follow(server.url("/old"));
  follow.setFollowsRedirects(true);
  URLConnection::create(follow, following);
  ASSERT_TRUE(runUntilDone(*following));
  EXPECT_EQ(following->body, "target body");
}

// The path redirects to itself, so only a limit inside the connection can end the load. The test
// names the error but does not fix the number of steps.
TEST_F(URLConnectionTest, EndlessRedirectsFail) {
  HTTPTestServer server;
  HTTPTestResponse loopBack;
  loopBack.status = 307;
  loopBack.headers = {{"Location", "/loop"}};
  server.route("/loop", loopBack);
  URLRequest request(server.url("/loop"));
  request.setFollowsRedirects(true);
  auto delegate = std::make_shared<RecordingDelegate>();
  URLConnection::create(request, delegate);
  ASSERT_TRUE(runUntilDone(*delegate));
  ASSERT_TRUE(delegate->error);
  EXPECT_EQ(delegate->error->code, platform::URLErrorHTTPTooManyRedirects);
}

TEST_F(URLConnectionTest, RangeRequestsGetTheRightBytes) {
  HTTPTestServer server;
  HTTPTestResponse package;
  for (int i = 0; i < 300; ++i) package.body.push_back(static_cast<char>('a' + i % 26));
  package.headers = {{"Content-Type", "application/zip"}};
  package.supportsRanges = true;
  server.route("/package.zip", package);

  struct Case {
    const char* range;
    int status;
    std::string body;
    const char* contentRange;
  };
  // Both ends of a range count, so 0-24 is 25 bytes. An end past the last byte is cut back:
  // 290-400 gives 290-299, ten bytes. A start at 300 lies just behind the last byte and gives a
  // 416 that names only the full length.
  const Case cases[] = {
      {"bytes= 0-24", 206, package.body.substr(0, 25), "bytes 0-24/300"},
      {"bytes=100-", 206, package.body.substr(100), "bytes 100-299/300"},
      {"bytes= 290-400", 206, package.body.substr(290), "bytes 290-299/300"},
      {"bytes=300-", 416, "", "bytes */300"},
  };
  for (const Case& c : cases) {
    // Each row uses the same URL, so the cache is bypassed to make sure that the server sees each
    // range.
    URLRequest request(server.url("/package.zip"), platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, 15);
    request.setValue(c.range, "Range");
    auto delegate = std::make_shared<RecordingDelegate>();
    URLConnection::create(request, delegate);
    ASSERT_TRUE(runUntilDone(*delegate)) << c.range;
    EXPECT_EQ(delegate->response.statusCode(), c.status) << c.range;
    EXPECT_EQ(delegate->body, c.body) << c.range;
    EXPECT_EQ(delegate->response.valueForHTTPHeaderField("content-range"), std::optional<std::string>(c.contentRange));
    // The space after the equals sign in some rows must arrive unchanged, because the field is to
    // be sent exactly as the caller wrote it.
    EXPECT_EQ(server.requests().back().headers.value("Range"), std::optional<std::string>(c.range));
  }
}

TEST_F(URLConnectionTest, PostBodyArrivesByteExactWithOnlyTheFieldsSet) {
  HTTPTestServer server;
  server.route("/upload", HTTPTestResponse{});
  platform::Data body;
  // The cast keeps the low eight bits, and since 7 is odd each byte value occurs, zero and line
  // ends included. A body handled as text would not survive this.
  for (int i = 0; i < 70000; ++i) body.push_back(static_cast<uint8_t>(i * 7));  // binary, larger than one packet
  URLRequest request(server.url("/upload?x=1"));
  request.setHTTPBody(body);
  request.setValue("DA Rod Irazoz", "User-Agent");
  // An empty value does not remove the field: it is sent as the name and a colon with nothing
  // after it.
  request.setValue("", "Accept-Encoding");
  request.setValue("bytes= 0-", "Range");

  auto delegate = std::make_shared<RecordingDelegate>();
  URLConnection::create(request, delegate);
  ASSERT_TRUE(runUntilDone(*delegate));
  ASSERT_TRUE(delegate->finished);
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  // Host comes first, then the caller's fields in the order they were set, and Content-Length
  // last. The comparison covers the whole request, so a field added by the library, such as a
  // Content-Type, would fail it.
  const std::string expectedHead = "POST /upload?x=1 HTTP/1.1\r\n"
                                   "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n"
                                   "User-Agent: DA Rod Irazoz\r\n"
                                   "Accept-Encoding:\r\n"
                                   "Range: bytes= 0-\r\n"
                                   "Content-Length: 70000\r\n"
                                   "\r\n";
  EXPECT_EQ(requests[0].raw, expectedHead + std::string(body.begin(), body.end()));
}

TEST_F(URLConnectionTest, GetCarriesNoFieldOfItsOwn) {
  HTTPTestServer server;
  server.route("/plain", HTTPTestResponse{});
  auto delegate = std::make_shared<RecordingDelegate>();
  URLConnection::create(URLRequest(server.url("/plain")), delegate);
  ASSERT_TRUE(runUntilDone(*delegate));
  // Host is the one field the connection adds to a plain GET. No default User-Agent or Accept may
  // appear.
  EXPECT_EQ(server.requests().at(0).raw,
            "GET /plain HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n\r\n");
}

TEST_F(URLConnectionTest, FieldsThatWouldBreakTheHeadAreNotSent) {
  HTTPTestServer server;
  server.route("/h", HTTPTestResponse{});
  URLRequest request(server.url("/h"));
  // A line break inside a value would end the field and let the rest pass as a header line of its
  // own.
  request.setValue("1\r\nX-Injected: yes", "X-Note");
  // The value is harmless here. It is the space that a field name may not contain.
  request.setValue("fine", "Bad Name");
  request.setValue("kept", "X-Kept");
  // Only the bad fields are left out. The request itself must still be sent and succeed.
  auto result = URLConnection::sendSynchronousRequest(request);
  ASSERT_TRUE(result.ok());
  const std::string raw = server.requests().at(0).raw;
  EXPECT_EQ(raw.find("X-Injected"), std::string::npos) << raw;
  EXPECT_EQ(raw.find("Bad Name"), std::string::npos) << raw;
  // The line breaks on both sides make sure that the field stands as a complete line of its own.
  EXPECT_NE(raw.find("\r\nX-Kept: kept\r\n"), std::string::npos) << raw;
}

TEST_F(URLConnectionTest, SynchronousRequestFromAWorkerWhileTheMainLoopRuns) {
  HTTPTestServer server;
  HTTPTestResponse tile;
  tile.body = "tile bytes";
  // The delay keeps the worker blocked for a while, so the load on the main loop has to make
  // progress in the meantime.
  tile.delayBeforeHead = 0.1;
  server.route("/tile", tile);
  server.route("/async", HTTPTestResponse{200, "", {}, "async"});

  std::atomic<bool> workerDone{false};
  // Written by the worker without a lock and read only after join().
  std::optional<platform::Result<platform::URLLoadResult>> result;
  std::thread worker([&] {
    URLRequest request(server.url("/tile"), platform::URLRequestCachePolicy::UseProtocolCachePolicy, 15);
    request.setValue("DA Rod Irazoz", "User-Agent");
    result = URLConnection::sendSynchronousRequest(request);
    workerDone = true;
  });
  auto delegate = std::make_shared<RecordingDelegate>();
  URLConnection::create(URLRequest(server.url("/async")), delegate);
  // This is an EXPECT because an ASSERT would leave the test before join(), and destroying a
  // thread that can still be joined ends the process.
  EXPECT_TRUE(loop.runUntil([&] { return workerDone.load() && delegate->done(); }, 5.0));
  worker.join();
  ASSERT_TRUE(result && result->ok());
  EXPECT_EQ((*result)->response.statusCode(), 200);
  EXPECT_EQ(platform::stringView((*result)->data), "tile bytes");
  EXPECT_EQ(delegate->body, "async");
}

TEST_F(URLConnectionTest, SynchronousRequestsTimeOutAndCanBeCancelled) {
  HTTPTestServer server;
  HTTPTestResponse silent;
  silent.neverAnswer = true;
  server.route("/silent", silent);

  URLRequest request(server.url("/silent"), platform::URLRequestCachePolicy::UseProtocolCachePolicy, 0.3);
  auto start = std::chrono::steady_clock::now();
  auto timedOut = URLConnection::sendSynchronousRequest(request);
  ASSERT_FALSE(timedOut.ok());
  EXPECT_EQ(timedOut.error().code, platform::URLErrorTimedOut);
  EXPECT_LT(secondsSince(start), 4.0);

  // With a limit of 30 seconds, an end within 4 can only come from the cancel.
  request.setTimeoutInterval(30);
  std::atomic<bool> cancel{false};
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    cancel = true;
  });
  start = std::chrono::steady_clock::now();
  // The condition is asked again while the call waits. It has to be noticed even though the server
  // never sends a byte that would wake the call.
  auto cancelled = URLConnection::sendSynchronousRequest(request, [&] { return cancel.load(); });
  // Joined before the first ASSERT, which could otherwise leave the test while the thread is still
  // running.
  canceller.join();
  ASSERT_FALSE(cancelled.ok());
  EXPECT_EQ(cancelled.error().code, platform::URLErrorCancelled);
  EXPECT_LT(secondsSince(start), 4.0);
}

TEST_F(URLConnectionTest, GzipIsDecodedOnlyForCallersThatAcceptIt) {
  HTTPTestServer server;
  // "hello" compressed with gzip.
  const unsigned char gz[] = {0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0xcb, 0x48, 0xcd,
                              0xc9, 0xc9, 0x07, 0x00, 0x86, 0xa6, 0x10, 0x36, 0x05, 0x00, 0x00, 0x00};
  HTTPTestResponse compressed;
  compressed.headers = {{"Content-Encoding", "gzip"}};
  // The length is given explicitly, because the data contains zero bytes at which a plain C string
  // would end.
  compressed.body = std::string(reinterpret_cast<const char*>(gz), sizeof gz);
  server.route("/gz", compressed);

  // Both requests use the same URL. Ignoring the cache makes sure that the second one is not
  // answered with what the first one received.
  URLRequest accepting(server.url("/gz"), platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
  accepting.setValue("gzip", "accept-encoding");
  auto decoded = URLConnection::sendSynchronousRequest(accepting);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(platform::stringView(decoded->data), "hello");
  // The field name goes out in the caller's own spelling, and it appears as given although its
  // lower-case form also had to be recognised to switch decoding on.
  EXPECT_NE(server.requests().back().raw.find("\r\naccept-encoding: gzip\r\n"), std::string::npos)
      << server.requests().back().raw;

  auto raw = URLConnection::sendSynchronousRequest(
      URLRequest(server.url("/gz"), platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData));
  ASSERT_TRUE(raw.ok());
  // Without Accept-Encoding the caller gets the 25 bytes as they were sent, even though the answer
  // is marked as gzip.
  EXPECT_EQ(raw->data.size(), sizeof gz);
}

TEST_F(URLConnectionTest, ByteCountsGrowWithWhatWasReceived) {
  HTTPTestServer server;
  server.route("/k", HTTPTestResponse{200, "", {}, std::string(1024, 'k')});
  // The totals are shared by all connections of the process and other tests have already raised
  // them, so only the difference is compared.
  const uint64_t before = URLConnection::totalBytesReceived();
  const uint64_t sentBefore = URLConnection::totalBytesSent();
  auto result = URLConnection::sendSynchronousRequest(URLRequest(server.url("/k")));
  ASSERT_TRUE(result.ok());
  // The body alone is 1024 bytes. A lower bound is used so that the header bytes may be counted
  // too.
  EXPECT_GE(URLConnection::totalBytesReceived() - before, 1024u);
  EXPECT_GT(URLConnection::totalBytesSent() - sentBefore, 0u);
}

TEST_F(URLConnectionTest, LeavesNoSocketBehind) {
  {
    HTTPTestServer server;
    server.route("/a", HTTPTestResponse{});
    auto delegate = std::make_shared<RecordingDelegate>();
    URLConnection::create(URLRequest(server.url("/a")), delegate);
    ASSERT_TRUE(runUntilDone(*delegate));
    // A finished load may leave its connection open for reuse, and that would count as an open
    // socket. The call is repeated until it reports success.
    ASSERT_TRUE(loop.runUntil([] { return URLConnection::closeIdleConnections(); }, 5.0));
  }
  // Checked outside the block, after the server and its own sockets are gone.
  expectNoSocketsLeft();
}

}  // namespace
