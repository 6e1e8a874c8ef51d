// The blocking socket against the loopback test servers: what connect answers, a whole send,
// reads until the peer closes, and a socket that closes itself when it fails.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/net/blocking_socket.hpp"
#include "platform/net/testing/tcp_test_server.hpp"
#include "tests/support/refused_port.hpp"

namespace platform {
namespace {

TEST(BlockingSocket, SendsAndReadsUntilThePeerCloses) {
  auto echo = testsupport::TCPTestServer::echo();
  BlockingSocket socket;
  ASSERT_EQ(socket.connect("127.0.0.1", echo->port(), 5'000'000), 0);
  const std::string text(3000, 'v');
  ASSERT_TRUE(socket.sendAll(ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 1024));
  std::string back;
  uint8_t buffer[1024];
  // TCP is a byte stream, so one read may return any part of the echo. With a 1024-byte buffer,
  // 3000 bytes take at least three reads.
  while (back.size() < text.size()) {
    const ssize_t n = socket.readOnce(buffer, sizeof buffer);
    // Must stop the test here: a result of -1 cast to size_t would become a huge length for
    // append.
    ASSERT_GT(n, 0);
    ASSERT_LE(n, 1024);
    back.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(n));
  }
  EXPECT_EQ(back, text);
}

TEST(BlockingSocket, FailuresCloseTheSocket) {
  testsupport::TCPTestServer closer({testsupport::TCPScriptStep::close()});
  BlockingSocket socket;
  ASSERT_EQ(socket.connect("127.0.0.1", closer.port(), 5'000'000), 0);
  uint8_t buffer[16];
  // The peer closing is reported as -1, like an error, and also closes this side, which is why the
  // send below fails without a new connect.
  EXPECT_EQ(socket.readOnce(buffer, sizeof buffer), -1);
  EXPECT_FALSE(socket.isOpen());
  EXPECT_FALSE(socket.sendAll(ByteView(buffer, 1), 1024));

  const testsupport::RefusedPort closed;
  // connect returns an errno value, 0 meaning success. The same object can be connected again
  // after a failure.
  EXPECT_EQ(socket.connect("127.0.0.1", closed.port(), 1'000'000), ECONNREFUSED);
  // Only numeric addresses are accepted here; a host name gives EINVAL rather than a lookup.
  EXPECT_EQ(socket.connect("not-an-address", 80, 1'000'000), EINVAL);
  EXPECT_FALSE(socket.isOpen());
  EXPECT_EQ(resolveIPv4Address("127.0.0.1"), "127.0.0.1");
  EXPECT_EQ(resolveIPv4Address(""), "");
}

}  // namespace
}  // namespace platform
