// Synchronous loads keep the body whole in memory, so each caller bounds it: an answer that
// announces or sends more fails cleanly instead of growing without end.
#include <gtest/gtest.h>

#include "platform/net/testing/http_test_server.hpp"
#include "tests/platform/net/net_test_support.hpp"

namespace {

using platform::URLConnection;
using platform::URLRequest;
using testsupport::HTTPTestResponse;
using testsupport::HTTPTestServer;

using BodyLimitTest = nettest::NetworkTest;

TEST_F(BodyLimitTest, AnAnswerPastTheCallersBoundFailsHoweverItIsFramed) {
  // 65536 bytes, passed as the limit with every request in the loop.
  constexpr uint64_t kBound = 64 * 1024;
  struct Case {
    const char* name;
    size_t bodyBytes;
    bool chunked;
    bool omitContentLength;
    bool fits;
  };
  // The cases sit on both sides of the limit: 65536 bytes pass and 65537 fail. Where no length is
  // announced, the excess can only be noticed while the body arrives, so those cases cover a
  // different check from the announced ones.
  const Case cases[] = {
      {"announced, one byte over", kBound + 1, false, false, false},
      {"announced, far over", 4 * kBound, false, false, false},
      {"chunked, no length announced", 3 * kBound, true, false, false},
      {"ended by closing, no length announced", 2 * kBound, false, true, false},
      {"exactly the bound", kBound, false, false, true},
      {"exactly the bound, chunked", kBound, true, false, true},
  };
  HTTPTestServer server;
  for (const Case& c : cases) {
    HTTPTestResponse answer;
    answer.body = std::string(c.bodyBytes, 'x');
    answer.chunked = c.chunked;
    // In 8192-byte pieces the fitting chunked body is exactly 8 pieces, so the limit is reached at
    // the end of a piece and must not count as exceeded.
    answer.pieceSize = c.chunked ? 8192 : 0;
    answer.omitContentLength = c.omitContentLength;
    // With neither a length nor chunks, closing the connection is the only thing that marks the
    // end of the body.
    answer.closeConnection = c.omitContentLength;
    server.route("/big", answer);
    // Every case reuses the same URL, so a stored answer from an earlier pass must not be served
    // in place of the new one.
    URLRequest request(server.url("/big"), platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, 10);
    auto result = URLConnection::sendSynchronousRequest(request, {}, kBound);
    if (c.fits) {
      ASSERT_TRUE(result.ok()) << c.name << ": " << result.error().description;
      EXPECT_EQ(result->data.size(), c.bodyBytes) << c.name;
    } else {
      ASSERT_FALSE(result.ok()) << c.name;
      EXPECT_EQ(result.error().code, platform::URLErrorDataLengthExceedsMaximum) << c.name;
      EXPECT_EQ(result.error().domain, platform::kURLErrorDomain) << c.name;
    }
  }
  // The default bound lets ordinary answers through.
  auto ordinary = URLConnection::sendSynchronousRequest(URLRequest(server.url("/big")));
  // The route still holds the last case, the 65536-byte chunked body, now loaded without an
  // explicit limit.
  EXPECT_TRUE(ordinary.ok());
}

}  // namespace
