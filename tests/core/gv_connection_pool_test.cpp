/*
 * Sends items through a connection pool to the fixture's test server and checks what their
 * delegates hear. An item carries a code, an address, a delegate and a context; addTask or
 * addConcurrentTask starts it, and the callbacks arrive while runUntil or runFor is waiting. The
 * recording delegate keeps finished and failed items apart, and heard counts both.
 * NetStateActivityCount is shared by the whole process, so the tests expect it to follow the
 * running items and to return to zero.
 */
#include "core/gv_connection_pool.hpp"

#include <gtest/gtest.h>

#include <any>
#include <string>

#include "core/nsdata_gzip.hpp"
#include "platform/foundation/text_encoding.hpp"
#include "platform/net/url_error.hpp"
#include "tests/core/connection_pool_test_support.hpp"

namespace {

using pooltest::ConnectionPoolTest;
using pooltest::RecordingItemDelegate;
using testsupport::HTTPTestResponse;

// Sets just the body and the headers; the status and the delays keep their defaults, and tests
// that need a slow answer set the delay on the result.
HTTPTestResponse answer(std::string body, std::vector<std::pair<std::string, std::string>> headers = {}) {
  HTTPTestResponse response;
  response.body = std::move(body);
  response.headers = std::move(headers);
  return response;
}

TEST_F(ConnectionPoolTest, AddTaskReplacesARunningItemOfTheSameCodeSilently) {
  HTTPTestResponse slow = answer("old");
  // The delay keeps the older item in flight while the newer one is added. The later wait of 0.6
  // is longer than this 0.4, so a late answer from the replaced item would still be noticed.
  slow.delayBeforeHead = 0.4;
  server.route("/slow", slow);
  server.route("/fast", answer("new"));
  auto delegate = std::make_shared<RecordingItemDelegate>();
  auto older = GVConnectionItem::itemWithCmd(209, server.url("/slow"), delegate, std::any(1));
  auto newer = GVConnectionItem::itemWithCmd(209, server.url("/fast"), delegate, std::any(2));
  auto otherCode = GVConnectionItem::itemWithCmd(201, server.url("/fast"), delegate, std::any(3));

  pool->addTask(older);
  pool->addTask(otherCode);
  EXPECT_EQ(NetStateActivityCount(), 2);
  // Both items have code 209, so this stops the older one, while the item with code 201 runs on.
  // The activity count goes from 2 down to 1 and up to 2 again.
  pool->addTask(newer);
  EXPECT_EQ(NetStateActivityCount(), 2) << "the replaced item's activity ended";
  EXPECT_TRUE(older->isCancelled()) << "whoever asks learns that the older item will not answer";
  EXPECT_EQ(older->delegate(), nullptr);

  // Three items were added but two callbacks are due, since the replaced item reports neither a
  // finish nor a failure.
  ASSERT_TRUE(runUntil([&] { return delegate->heard() == 2; }));
  runFor(0.6);
  ASSERT_EQ(delegate->finished.size(), 2u);
  // Both remaining items asked for /fast, so they carry the same text; the older one can be told
  // apart by its pointer alone.
  for (const auto& item : delegate->finished) {
    EXPECT_NE(item, older);
    EXPECT_EQ(item->responseString(false), "new");
  }
  EXPECT_TRUE(older->isCancelled());
  EXPECT_EQ(newer->state(), GVConnectionItem::State::Finished);
  EXPECT_TRUE(pool->tasks().empty());
  EXPECT_EQ(NetStateActivityCount(), 0);
}

TEST_F(ConnectionPoolTest, ConcurrentItemsOfOneCodeEachReachTheirOwnDelegateWithTheirContext) {
  server.route("/a", answer("first"));
  server.route("/b", answer("second"));
  auto first = std::make_shared<RecordingItemDelegate>();
  auto second = std::make_shared<RecordingItemDelegate>();
  // addConcurrentTask does not replace a running item of the same code, which is why both items
  // with code 213 stay in the task list. Two delegates and two contexts make a mix-up between the
  // answers visible.
  pool->addConcurrentTask(GVConnectionItem::itemWithCmd(213, server.url("/a"), first, std::any(std::string("one"))));
  pool->addConcurrentTask(GVConnectionItem::itemWithCmd(213, server.url("/b"), second, std::any(std::string("two"))));
  EXPECT_EQ(pool->tasks().size(), 2u);

  ASSERT_TRUE(runUntil([&] { return first->heard() == 1 && second->heard() == 1; }));
  ASSERT_EQ(first->finished.size(), 1u);
  ASSERT_EQ(second->finished.size(), 1u);
  EXPECT_EQ(std::any_cast<std::string>(first->finished[0]->context()), "one");
  EXPECT_EQ(first->finished[0]->responseString(false), "first");
  EXPECT_EQ(std::any_cast<std::string>(second->finished[0]->context()), "two");
  EXPECT_EQ(second->finished[0]->responseString(false), "second");
  EXPECT_EQ(first->finished[0]->statusCode(), 200);
}

TEST_F(ConnectionPoolTest, RemoveTaskCancelsOnlyTheItemsOfThatDelegate) {
  HTTPTestResponse slow = answer("late");
  // All three items must still be waiting when removeTask is called, so the answer is held back.
  slow.delayBeforeHead = 0.2;
  server.route("/slow", slow);
  auto leaving = std::make_shared<RecordingItemDelegate>();
  auto staying = std::make_shared<RecordingItemDelegate>();
  auto stranger = std::make_shared<RecordingItemDelegate>();
  // The leaving delegate has items of two codes, and one of those codes is shared with the staying
  // delegate. Removal by code instead of by delegate would therefore give a wrong count.
  pool->addConcurrentTask(GVConnectionItem::itemWithCmd(216, server.url("/slow"), leaving, {}));
  pool->addConcurrentTask(GVConnectionItem::itemWithCmd(240, server.url("/slow"), leaving, {}));
  pool->addConcurrentTask(GVConnectionItem::itemWithCmd(216, server.url("/slow"), staying, {}));

  pool->removeTask(stranger.get());
  EXPECT_EQ(pool->tasks().size(), 3u) << "an object that is nobody's delegate changes nothing";
  pool->removeTask(leaving.get());
  EXPECT_EQ(pool->tasks().size(), 1u);
  EXPECT_EQ(NetStateActivityCount(), 1);

  ASSERT_TRUE(runUntil([&] { return staying->heard() == 1; }));
  // Waiting 0.3 outlasts the 0.2 delay, so an answer to a cancelled item would have had time to
  // arrive.
  runFor(0.3);
  EXPECT_EQ(leaving->heard(), 0u);
  EXPECT_EQ(staying->finished.size(), 1u);
  EXPECT_EQ(NetStateActivityCount(), 0);
}

TEST_F(ConnectionPoolTest, ADelegateThatGoesAwayHearsNothing) {
  server.route("/x", answer("x"));
  auto delegate = std::make_shared<RecordingItemDelegate>();
  auto item = GVConnectionItem::itemWithCmd(222, server.url("/x"), delegate, {});
  pool->addTask(item);
  delegate.reset();  // not retained by the item
  // With the delegate gone there is no callback to count, so the test watches the state of the
  // item, which its own pointer keeps alive. The item still has to finish and end its activity.
  ASSERT_TRUE(runUntil([&] { return item->state() == GVConnectionItem::State::Finished; }));
  EXPECT_EQ(NetStateActivityCount(), 0);
}

TEST_F(ConnectionPoolTest, ResponseTextIsDecodedByTheCharsetTheAnswerNamed) {
  const std::string text = "北京市海淀区";
  const std::string gbk = std::string(platform::stringView(*platform::encodeText(text, platform::TextEncoding::GBK)));
  // The first character lies outside the Basic Multilingual Plane. GB18030 can encode it in four
  // bytes and GBK cannot, so this text tells the two decoders apart.
  const std::string gb18030 =
      std::string(platform::stringView(*platform::encodeText("𠀀北", platform::TextEncoding::GB18030)));
  struct Case {
    const char* name;
    std::string contentType;
    std::string body;
    std::optional<std::string> expected;
  };
  // Charset names are matched in lower case. The GBK bytes decode under the names gbk and gb2312,
  // but under GBK in capitals the result is no text at all, not garbled text. An answer that names
  // no charset is read as UTF-8.
  const std::vector<Case> cases = {
      {"gbk", "text/plain; charset=gbk", gbk, text},
      {"gb2312", "text/plain; charset=gb2312", gbk, text},
      {"gb18030", "text/plain; charset=gb18030", gb18030, "𠀀北"},
      {"capitals are not the Chinese names", "text/plain; charset=GBK", gbk, std::nullopt},
      {"utf8", "text/plain; charset=utf-8", text, text},
      {"no charset", "text/plain", text, text},
  };
  auto delegate = std::make_shared<RecordingItemDelegate>();
  for (size_t i = 0; i < cases.size(); ++i) {
    server.route("/" + std::to_string(i), answer(cases[i].body, {{"Content-Type", cases[i].contentType}}));
    // The items share a code and a delegate and may finish in any order, so the index travels as
    // the context and leads back to the case. addTask would not do here, as each item would
    // replace the one before it.
    pool->addConcurrentTask(GVConnectionItem::itemWithCmd(201, server.url("/" + std::to_string(i)), delegate, i));
  }
  ASSERT_TRUE(runUntil([&] { return delegate->heard() == cases.size(); }));
  ASSERT_EQ(delegate->finished.size(), cases.size());
  for (const auto& item : delegate->finished) {
    // any_cast needs exactly the stored type, so this has to stay size_t for as long as the loop
    // counter above is one.
    const Case& c = cases[std::any_cast<size_t>(item->context())];
    EXPECT_EQ(item->responseString(false), c.expected) << c.name;
  }
}

TEST_F(ConnectionPoolTest, ResponseStringInflatesWhenAskedAndHonoursAForcedEncoding) {
  // This item never goes through the pool: the test hands it response bytes directly, so no answer
  // header can name a charset.
  GVConnectionItem item;
  const auto compressed = deflateValue(platform::dataFromString("路线 ok"));
  ASSERT_TRUE(compressed);
  item.setResponseData(*compressed);
  EXPECT_EQ(item.responseString(true), "路线 ok");
  EXPECT_EQ(item.responseString(false), std::nullopt) << "compressed bytes are no UTF-8";
  item.setResponseData(platform::dataFromString("not compressed"));
  // When inflating was asked for and fails, the result is no text; the raw bytes are not returned
  // in its place.
  EXPECT_EQ(item.responseString(true), std::nullopt);

  item.setResponseData(*platform::encodeText("更新", platform::TextEncoding::GBK));
  // GBK bytes would not decode by default, so the forced encoding has to take effect for the text
  // to come out.
  item.setEncodingType(std::string("gbk"));
  EXPECT_EQ(item.responseString(false), "更新");
  // Empty data gives an empty string, which is different from the missing value that stands for
  // undecodable data. The forced encoding is still set at this point.
  item.setResponseData({});
  EXPECT_EQ(item.responseString(false), "");
}

TEST_F(ConnectionPoolTest, ATimeOutReachesTheFailureCallback) {
  HTTPTestResponse silent;
  silent.neverAnswer = true;
  server.route("/silent", silent);
  auto delegate = std::make_shared<RecordingItemDelegate>();
  auto item = GVConnectionItem::itemWithCmd(224, server.url("/silent"), delegate, {});
  item->setTimeout(1);
  pool->addTask(item);
  // The waiting limit of 15 is far above the item's timeout of 1, so a slow machine does not fail
  // the test before the item itself gives up.
  ASSERT_TRUE(runUntil([&] { return delegate->heard() == 1; }, 15));
  ASSERT_EQ(delegate->failed.size(), 1u);
  EXPECT_EQ(delegate->errors[0].code, platform::URLErrorTimedOut);
  EXPECT_EQ(item->state(), GVConnectionItem::State::Failed);
  EXPECT_TRUE(pool->tasks().empty());
  EXPECT_EQ(NetStateActivityCount(), 0);
}

TEST_F(ConnectionPoolTest, ADelegateMaySendTheNextItemOfTheSameCodeFromItsCallback) {
  server.route("/page1", answer("page 1"));
  server.route("/page2", answer("page 2"));
  auto delegate = std::make_shared<RecordingItemDelegate>();
  std::shared_ptr<GVConnectionItem> second;
  // The callback runs while the pool is still handing over the first item. The count goes from 1
  // to 0 before the callback, to 1 when the second item is added, and to 0 at the end.
  delegate->onFinish = [&](const std::shared_ptr<GVConnectionItem>& item) {
    // The second item finishes through this same callback; without this return each answer would
    // send yet another request.
    if (second) return;
    EXPECT_EQ(NetStateActivityCount(), 0) << "the finishing item's activity already ended";
    // The new item takes the code of the one that is finishing. addTask cancels a running item of
    // the same code, so the finishing item must no longer count as running.
    second = GVConnectionItem::itemWithCmd(item->cmd(), server.url("/page2"), delegate, {});
    pool->addTask(second);
    // No item has code 999, so nothing may be cancelled; the call checks that the pool can go
    // through its tasks in the middle of a callback.
    pool->cancelTask(999);
    EXPECT_EQ(NetStateActivityCount(), 1) << "the finishing item is not cancelled a second time";
  };
  auto first = GVConnectionItem::itemWithCmd(201, server.url("/page1"), delegate, {});
  pool->addTask(first);
  ASSERT_TRUE(runUntil([&] { return delegate->finished.size() == 2; }));
  EXPECT_EQ(first->state(), GVConnectionItem::State::Finished);
  EXPECT_EQ(delegate->finished[1]->responseString(false), "page 2");
  EXPECT_EQ(NetStateActivityCount(), 0);
  EXPECT_TRUE(pool->tasks().empty());
}

TEST_F(ConnectionPoolTest, ADelegateMayRemoveItselfFromItsCallback) {
  HTTPTestResponse slow = answer("slow");
  slow.delayBeforeHead = 0.2;
  server.route("/slow", slow);
  server.route("/fast", answer("fast"));
  auto delegate = std::make_shared<RecordingItemDelegate>();
  // The call comes from inside a delivery and also has to cancel the slow item, which belongs to
  // the same delegate and is still in flight. One callback in total is the proof.
  delegate->onFinish = [&](const std::shared_ptr<GVConnectionItem>&) { pool->removeTask(delegate.get()); };
  pool->addConcurrentTask(GVConnectionItem::itemWithCmd(213, server.url("/fast"), delegate, {}));
  pool->addConcurrentTask(GVConnectionItem::itemWithCmd(213, server.url("/slow"), delegate, {}));
  ASSERT_TRUE(runUntil([&] { return delegate->heard() == 1; }));
  // The slow answer is held back for 0.2, so this wait gives it time to show up if it was not
  // cancelled.
  runFor(0.4);
  EXPECT_EQ(delegate->heard(), 1u);
  EXPECT_TRUE(pool->tasks().empty());
  EXPECT_EQ(NetStateActivityCount(), 0);
}

TEST_F(ConnectionPoolTest, FinishedAnswersAreBookedAsTrafficWithTheSavedEstimate) {
  server.route("/body", answer(std::string(1000, 'b')));
  server.route("/empty", answer(""));
  auto delegate = std::make_shared<RecordingItemDelegate>();

  pool->addTask(GVConnectionItem::itemWithCmd(201, server.url("/body"), delegate, {}));
  ASSERT_TRUE(runUntil([&] { return delegate->heard() == 1; }));
  // The traffic in use grows by the size of the body, here 1000 bytes.
  EXPECT_EQ(traffic->used, 1000);
  const int64_t saved = traffic->saved;
  // The saved amount is checked as a range, not as one value. For 1000 bytes the upper end is 600
  // + 1000 * 46 / 97, about 1074.
  EXPECT_GE(saved, 600);
  EXPECT_LE(saved, 600 + 1000.0 * 46 / 97);

  pool->addTask(GVConnectionItem::itemWithCmd(201, server.url("/empty"), delegate, {}));
  ASSERT_TRUE(runUntil([&] { return delegate->heard() == 2; }));
  EXPECT_EQ(delegate->finished.size(), 2u) << "an empty answer still finishes";
  // An empty answer adds nothing to either figure, not even the 600 that the 1000-byte answer
  // saved at the least.
  EXPECT_EQ(traffic->used, 1000);
  EXPECT_EQ(traffic->saved, saved);
}

TEST_F(ConnectionPoolTest, ErrorStatusesFinishWithTheStatusKeptOnTheItem) {
  server.route("/gone", HTTPTestResponse{404, "", {}, "no such page"});
  auto delegate = std::make_shared<RecordingItemDelegate>();
  pool->addTask(GVConnectionItem::itemWithCmd(219, server.url("/gone"), delegate, {}));
  ASSERT_TRUE(runUntil([&] { return delegate->heard() == 1; }));
  // A 404 is a complete answer, so it arrives as a finish. Callers have to look at statusCode to
  // tell it from a success, because the failure callback is not used for it.
  ASSERT_EQ(delegate->finished.size(), 1u);
  EXPECT_EQ(delegate->finished[0]->statusCode(), 404);
  EXPECT_EQ(delegate->finished[0]->responseString(false), "no such page");
}

TEST_F(ConnectionPoolTest, RequestsCarryTheUserAgentThePostBodyAndTheGzipField) {
  server.route("/get", answer("ok"));
  server.route("/post", answer("ok"));
  auto delegate = std::make_shared<RecordingItemDelegate>();
  auto post = GVConnectionItem::itemWithCmd(258, server.url("/post?x=1"), delegate, {});
  // The zero byte and 0xFF show that the body is sent as raw bytes with its length, not as text
  // that would end at the first zero.
  post->setDataHttpPost(platform::Data{0x00, 0x01, 0xFF, 'p'});
  post->setGzipInHttpHeader(true);
  pool->addTask(post);
  // The two items have different codes, 258 and 201, so the second addTask leaves the first one
  // running.
  pool->addTask(GVConnectionItem::itemWithCmd(201, server.url("/get"), delegate, {}));
  ASSERT_TRUE(runUntil([&] { return delegate->heard() == 2; }));

  for (const auto& request : server.requests()) {
    EXPECT_EQ(request.headers.value("User-Agent"), std::optional<std::string>("DA Rod Irazoz"));
    // The server may see the two requests in either order, so they are told apart by path. The
    // path leaves out the query x=1 that the address carried.
    if (request.path == "/post") {
      EXPECT_EQ(request.method, "POST");
      // The length is given because a string built from the literal alone would stop at its
      // leading zero byte and be empty.
      EXPECT_EQ(request.body, std::string("\x00\x01\xFFp", 4));
      EXPECT_EQ(request.headers.value("accept-encoding"), std::optional<std::string>("gzip"));
    } else {
      EXPECT_EQ(request.method, "GET");
      EXPECT_EQ(request.headers.value("accept-encoding"), std::nullopt);
    }
  }
}

TEST_F(ConnectionPoolTest, CachedAnswersFollowTheirFreshnessAndNoCacheAlwaysAsksTheServer) {
  server.route("/fresh", answer("fresh", {{"Cache-Control", "max-age=3600"}}));
  server.route("/stale", answer("stale", {{"Cache-Control", "max-age=0"}}));
  auto delegate = std::make_shared<RecordingItemDelegate>();
  // Sends one item and waits for its answer before returning, so reusing code 230 never replaces a
  // running item and the requests reach the cache one after another.
  auto send = [&](const std::string& path, bool noCache) {
    const size_t before = delegate->heard();
    pool->addTask(GVConnectionItem::itemWithCmd(230, server.url(path), delegate, {}, noCache));
    EXPECT_TRUE(runUntil([&] { return delegate->heard() == before + 1; }));
    // Storing an answer may still be under way when the delegate hears of it. Without this wait
    // the next request could look too early and go to the server.
    platform::URLCache::sharedURLCache()->waitForPendingWrites();
  };
  auto requestsFor = [&](const std::string& path) {
    size_t n = 0;
    // Counts what the server really received; the comparison adds 1 for a match and 0 otherwise.
    // Answers served from the cache leave the number unchanged.
    for (const auto& request : server.requests()) n += request.path == path;
    return n;
  };

  send("/fresh", false);
  send("/fresh", false);
  EXPECT_EQ(requestsFor("/fresh"), 1u) << "a fresh stored answer serves the second request";
  send("/fresh", true);
  EXPECT_EQ(requestsFor("/fresh"), 2u) << "noCache reloads even with a fresh stored answer";
  // With max-age=0 the stored answer is stale at once, so both requests reach the server.
  send("/stale", false);
  send("/stale", false);
  EXPECT_EQ(requestsFor("/stale"), 2u) << "a stale stored answer is not served without asking";
  // Answers from the cache must look like answers from the server, so the status is 200 for these
  // as well.
  for (const auto& item : delegate->finished) EXPECT_EQ(item->statusCode(), 200);
  EXPECT_EQ(delegate->finished.back()->responseString(false), "stale");
}

TEST_F(ConnectionPoolTest, DestroyingAPoolCancelsWhatIsInFlight) {
  HTTPTestResponse slow = answer("late");
  slow.delayBeforeHead = 0.2;
  server.route("/slow", slow);
  auto delegate = std::make_shared<RecordingItemDelegate>();
  auto item = GVConnectionItem::itemWithCmd(201, server.url("/slow"), delegate, {});
  pool->addTask(item);
  // Destroys the pool while the request is waiting. The test's own pointer keeps the item alive so
  // that its cancelled state can be read afterwards.
  pool.reset();
  EXPECT_TRUE(item->isCancelled());
  EXPECT_EQ(NetStateActivityCount(), 0);
  // The answer was held back for 0.2, so a callback that survived the pool would come within this
  // time.
  runFor(0.4);
  EXPECT_EQ(delegate->heard(), 0u);
}

TEST(ConnectionPoolSharedInstance, IsOneObject) {
  EXPECT_EQ(&GVConnectionPool::defaultConnectionPool(), &GVConnectionPool::defaultConnectionPool());
}

}  // namespace
