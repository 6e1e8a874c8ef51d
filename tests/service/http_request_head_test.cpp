// The service's reading of HTTP request heads: what waits for more bytes, what is refused as
// soon as the bytes so far show it, and what a whole head says.
#include <gtest/gtest.h>

#include "service/http_request_head.hpp"

namespace {

using Kind = HttpHeadReading::Kind;

// Feeds readHttpRequestHead() the bytes received so far, as one string from the start of the
// request, and checks which of three outcomes it gives: Incomplete, Refused with a status, or
// Head. A bound counts as broken once the bytes exceed it, even if the line or head has not ended,
// so a client cannot make the service wait and store without limit. The two tests share the
// default HttpLimits; the second looks at the fields of whole heads.
TEST(HttpRequestHead, RefusesAsSoonAsTheBytesSoFarShowItAndWaitsOtherwise) {
  const HttpLimits limits;
  struct Case {
    const char* what;
    std::string bytes;
    Kind kind;
    int status;
  } cases[] = {
      {"half a request line", "GET /mobile_ma", Kind::Incomplete, 0},
      {"a request line without its end, beyond the target's bound", "GET /" + std::string(9000, 'x'), Kind::Refused, 414},
      {"a whole target beyond the bound", "GET /" + std::string(8200, 'x') + " HTTP/1.1\r\n", Kind::Refused, 414},
      {"a head without its end, beyond the head's bound", "GET / HTTP/1.1\r\nX: " + std::string(40000, 'x'), Kind::Refused, 431},
      {"a head still within its bound", "GET / HTTP/1.1\r\nX: " + std::string(1000, 'x'), Kind::Incomplete, 0},
      {"not HTTP", "GARBAGE\r\n", Kind::Refused, 400},
      {"another version", "GET / HTTP/2.0\r\n\r\n", Kind::Refused, 400},
      {"a field without a colon", "GET / HTTP/1.1\r\nbroken\r\n\r\n", Kind::Refused, 400},
      {"a length that is no number", "POST / HTTP/1.1\r\nContent-Length: 12x\r\n\r\n", Kind::Refused, 400},
      {"a length beyond any size", "POST / HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n", Kind::Refused, 400},
      {"a chunked body", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", Kind::Refused, 411},
      {"an unknown expectation", "POST / HTTP/1.1\r\nExpect: magic\r\n\r\n", Kind::Refused, 417},
  };
  for (const Case& c : cases) {
    const HttpHeadReading reading = readHttpRequestHead(c.bytes, limits);
    EXPECT_EQ(reading.kind, c.kind) << c.what;
    // A refusal status has meaning only for a refused head; the 0 in the Incomplete cases is a
    // filler that is not compared.
    if (c.kind == Kind::Refused) {
      EXPECT_EQ(reading.refusal.status, c.status) << c.what;
    }
  }
  std::string fields = "GET / HTTP/1.1\r\n";
  for (size_t i = 0; i < limits.maximumHeaderCount; ++i) fields += "X: y\r\n";
  // The count limit is inclusive: exactly maximumHeaderCount fields followed by the blank line
  // still make a whole head.
  EXPECT_EQ(readHttpRequestHead(fields + "\r\n", limits).kind, Kind::Head) << "as many fields as allowed";
  EXPECT_EQ(readHttpRequestHead(fields + "X: y\r\n", limits).refusal.status, 431) << "one more, before the head ends";
}

TEST(HttpRequestHead, AWholeHeadSaysWhatTheServiceNeeds) {
  const HttpLimits limits;
  const HttpHeadReading post = readHttpRequestHead(
      "POST /analytics/upload?x=1 HTTP/1.1\r\nHost: a\r\ncontent-length:  5 \r\nExpect: 100-continue\r\n\r\nhel", limits);
  ASSERT_EQ(post.kind, Kind::Head);
  EXPECT_EQ(post.head.method, "POST");
  EXPECT_EQ(post.head.target, "/analytics/upload?x=1");
  // The field is sent in lower case with blanks around its value, so names must match in any case
  // and the value must be trimmed before it is read as a number. Only 3 of the 5 body bytes have
  // arrived, which does not hold back the head.
  EXPECT_EQ(post.head.contentLength, 5u);
  EXPECT_TRUE(post.head.expectContinue);
  EXPECT_TRUE(post.head.keepAlive);
  EXPECT_EQ(post.head.header("HOST"), "a");
  const HttpHeadReading probe =
      readHttpRequestHead("GET /analytics/speed/quick?a=1  HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", limits);
  ASSERT_EQ(probe.kind, Kind::Head) << "the speed probe's two blanks before the version";
  EXPECT_EQ(probe.head.target, "/analytics/speed/quick?a=1");
  EXPECT_FALSE(probe.head.keepAlive);
  // headBytes runs through the blank line and leaves out the trailing "hel", so it marks where the
  // body begins.
  EXPECT_EQ(post.head.headBytes, std::string_view(
      "POST /analytics/upload?x=1 HTTP/1.1\r\nHost: a\r\ncontent-length:  5 \r\nExpect: 100-continue\r\n\r\n").size());

  // HTTP/1.1 keeps the connection open unless told to close, and HTTP/1.0 closes it unless asked
  // to keep it.
  struct Case {
    const char* head;
    bool keepAlive;
  } cases[] = {
      {"GET / HTTP/1.1\r\n\r\n", true},
      {"GET / HTTP/1.1\r\nConnection: close\r\n\r\n", false},
      {"GET / HTTP/1.0\r\n\r\n", false},
      {"GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", true},
  };
  for (const Case& c : cases) {
    const HttpHeadReading reading = readHttpRequestHead(c.head, limits);
    ASSERT_EQ(reading.kind, Kind::Head) << c.head;
    EXPECT_EQ(reading.head.keepAlive, c.keepAlive) << c.head;
  }
  // Repeating the same length leaves no doubt about where the body ends, so it is accepted.
  EXPECT_EQ(readHttpRequestHead("POST / HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 3\r\n\r\n", limits).kind,
            Kind::Head) << "a repeated equal length";
}

}  // namespace
