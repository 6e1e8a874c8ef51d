// The pool keeps each answer whole in memory until its delegate hears of it, so an item's answer
// is bounded: past the bound the item fails cleanly and nothing more is kept.
#include <gtest/gtest.h>

#include "core/gv_connection_pool.hpp"
#include "platform/net/url_error.hpp"
#include "tests/core/connection_pool_test_support.hpp"

namespace {

using pooltest::ConnectionPoolTest;
using pooltest::RecordingItemDelegate;
using testsupport::HTTPTestResponse;

// Each case sends one item to the test server and expects exactly one callback, a finish or a
// failure, with the pool and the activity count back at rest afterwards.
TEST_F(ConnectionPoolTest, AnAnswerPastTheItemsBoundFailsTheItem) {
  constexpr size_t kBound = 32 * 1024;
  struct Case {
    const char* name;
    size_t bodyBytes;
    bool chunked;
    bool fits;
  };
  // With a bound of 32768 bytes, the first body is 32769 bytes, the second 131072 and the third
  // exactly 32768, which shows that the bound itself is still allowed.
  const Case cases[] = {
      {"announced over the bound", kBound + 1, false, false},
      {"chunked over the bound", 4 * kBound, true, false},
      {"exactly the bound", kBound, true, true},
  };
  for (const Case& c : cases) {
    HTTPTestResponse answer;
    answer.body = std::string(c.bodyBytes, 'x');
    answer.chunked = c.chunked;
    // A chunked answer does not announce its length, so the excess shows only by counting: eight
    // pieces of 4096 fill the bound and the ninth passes it.
    answer.pieceSize = c.chunked ? 4096 : 0;
    server.route("/answer", answer);
    auto delegate = std::make_shared<RecordingItemDelegate>();
    // The cases share one path, so the last argument asks for no cache and keeps an earlier answer
    // from being served again.
    auto item = GVConnectionItem::itemWithCmd(301, server.url("/answer"), delegate, {}, true);
    item->setMaximumResponseBytes(kBound);
    pool->addTask(item);
    ASSERT_TRUE(runUntil([&] { return delegate->heard() == 1; })) << c.name;
    settle();
    EXPECT_EQ(delegate->heard(), 1u) << c.name << ": the delegate hears once";
    if (c.fits) {
      ASSERT_EQ(delegate->finished.size(), 1u) << c.name;
      EXPECT_EQ(item->responseData().size(), c.bodyBytes) << c.name;
    } else {
      ASSERT_EQ(delegate->failed.size(), 1u) << c.name;
      EXPECT_EQ(delegate->errors[0].code, platform::URLErrorDataLengthExceedsMaximum) << c.name;
      EXPECT_EQ(item->state(), GVConnectionItem::State::Failed) << c.name;
      EXPECT_TRUE(item->responseData().empty()) << c.name;
    }
    EXPECT_TRUE(pool->tasks().empty()) << c.name;
    EXPECT_EQ(NetStateActivityCount(), 0) << c.name;
  }
}

}  // namespace
