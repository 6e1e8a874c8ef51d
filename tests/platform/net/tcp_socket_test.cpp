/*
 * Runs TCPSocket against small servers on the local machine and checks which delegate callbacks
 * come, in which order and with which bytes. The tests queue connects, writes and reads, each read
 * and write with a tag that returns in its callback, and then run the main loop until the recorder
 * has seen what they wait for. Failures are expected as an error followed by a disconnect, while a
 * disconnect that was asked for brings no error. The fixture counts the open sockets before each
 * test, so that a test can show that none was left behind.
 */
#include "platform/net/tcp_socket.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/net/testing/tcp_test_server.hpp"
#include "tests/platform/net/net_test_support.hpp"
#include "tests/support/refused_port.hpp"

namespace {

using platform::TCPSocket;
using testsupport::TCPScriptStep;
using testsupport::TCPTestServer;

// Writes each callback as a short text into one list, so the order across different kinds of
// callback can be compared in a single step.
class SocketRecorder : public platform::TCPSocketDelegate {
 public:
  std::vector<std::string> events;
  std::vector<std::string> reads;
  std::optional<platform::Error> error;
  bool disconnected = false;
  std::function<void(TCPSocket&, platform::ByteView, long)> onRead;

  void socketDidConnectToHost(TCPSocket&, const std::string& host, uint16_t) override { events.push_back("connect " + host); }
  void socketDidReadData(TCPSocket& socket, platform::ByteView data, long tag) override {
    events.push_back("read " + std::to_string(tag));
    // The view does not own its bytes, so a copy is kept for the checks that run after the
    // callback has returned.
    reads.emplace_back(platform::stringView(data));
    // Runs after the data is recorded, so a test may queue its next read from here and already
    // find this one in reads.
    if (onRead) onRead(socket, data, tag);
  }
  void socketDidWriteData(TCPSocket&, long tag) override { events.push_back("write " + std::to_string(tag)); }
  void socketWillDisconnectWithError(TCPSocket&, const platform::Error& e) override {
    events.push_back("error " + std::to_string(e.code));
    error = e;
  }
  void socketDidDisconnect(TCPSocket&) override {
    events.push_back("disconnect");
    disconnected = true;
  }
};

class TCPSocketTest : public ::testing::Test {
 protected:
  void SetUp() override { socketsBefore = nettest::openSocketCount(); }
  // The main loop outlives the test. Work still queued on it would otherwise run during the next
  // test.
  void TearDown() override { loop.runUntilIdle(); }

  platform::RunLoop& loop = platform::RunLoop::main();
  int socketsBefore = 0;
};

TEST_F(TCPSocketTest, ReadsExactLengthsAcrossFragmentedWrites) {
  // The first read wants 16 bytes, which is no multiple of 3, so bytes beyond it can arrive
  // together with its last one. They have to be kept for the second read.
  auto server = TCPTestServer::echo(3, 0.002);  // echoes in 3-byte pieces
  auto recorder = std::make_shared<SocketRecorder>();
  auto socket = TCPSocket::create(recorder);
  // Writes and the first read are queued before the connection exists.
  ASSERT_TRUE(socket->connectToHost("127.0.0.1", server->port(), 5).ok());
  EXPECT_FALSE(socket->connectToHost("127.0.0.1", server->port(), 5).ok()) << "one connection at a time";
  // The first byte is a literal of its own because a \x escape takes in all hex digits that
  // follow, and the text goes on with "0123". The frame is 41 bytes long, so the second read asks
  // for 25.
  const std::string frame = "\x02" + std::string("0123456789abcdefHEADERrest-of-the-reply\x03");
  socket->writeData(platform::dataFromString(frame.substr(0, 10)), 5, 1);
  socket->writeData(platform::dataFromString(frame.substr(10)), 5, 2);
  socket->readDataToLength(16, 5, 1);
  recorder->onRead = [&](TCPSocket& s, platform::ByteView, long tag) {
    if (tag == 1) s.readDataToLength(frame.size() - 16, 5, 2);
  };

  ASSERT_TRUE(loop.runUntil([&] { return recorder->reads.size() == 2; }, 5.0));
  // The order is certain: read 1 needs 16 bytes and write 1 sends only 10, so the echo cannot
  // complete it before write 2 has gone out.
  EXPECT_EQ(recorder->events, (std::vector<std::string>{"connect 127.0.0.1", "write 1", "write 2", "read 1", "read 2"}));
  EXPECT_EQ(recorder->reads[0], frame.substr(0, 16));
  EXPECT_EQ(recorder->reads[1], frame.substr(16));
  EXPECT_TRUE(socket->isConnected());
  EXPECT_EQ(socket->connectedPort(), server->port());

  socket->disconnect();
  // The state changes before disconnect() returns. The loop is run before the callback is looked
  // for.
  EXPECT_FALSE(socket->isConnected());
  loop.runUntilIdle();
  EXPECT_EQ(recorder->events.back(), "disconnect");
  EXPECT_FALSE(recorder->error) << "a disconnect asked for is no error";
  EXPECT_TRUE(server->waitUntilClientsDone(1, 5.0));
}

TEST_F(TCPSocketTest, ScriptedReplyInSmallPiecesIsReadAsHeadThenRest) {
  std::string reply(200, '\0');
  // Each of the 200 bytes has a different value, from 0 to 199, so a lost, repeated or swapped
  // byte shows. Zero bytes and values above 127 must pass like the others.
  for (size_t i = 0; i < reply.size(); ++i) reply[i] = static_cast<char>(i);
  // The server holds its reply back until 5 bytes have come, the length of "hello". It then sends
  // 29 pieces, 28 of 7 bytes and one of 4, which the socket has to join into reads of 16 and 184
  // bytes.
  TCPTestServer server({TCPScriptStep::expect(5), TCPScriptStep::send(reply, 7, 0.001)});
  auto recorder = std::make_shared<SocketRecorder>();
  auto socket = TCPSocket::create(recorder);
  recorder->onRead = [&](TCPSocket& s, platform::ByteView, long tag) {
    if (tag == 1) s.readDataToLength(184, 5, 2);
  };
  ASSERT_TRUE(socket->connectToHost("localhost", server.port(), 5).ok()) << "a name is resolved";
  socket->writeData(platform::dataFromString("hello"), 5, 1);
  socket->readDataToLength(16, 5, 1);
  ASSERT_TRUE(loop.runUntil([&] { return recorder->reads.size() == 2; }, 5.0));
  EXPECT_EQ(recorder->reads[0] + recorder->reads[1], reply);
  EXPECT_EQ(recorder->reads[1].size(), 184u);
  EXPECT_EQ(server.received().at(0), "hello");
}

TEST_F(TCPSocketTest, FailuresEndWithAnErrorThenTheDisconnect) {
  const testsupport::RefusedPort closed;

  struct Case {
    const char* name;
    std::vector<TCPScriptStep> script;
    size_t readLength;
    int64_t code;
  };
  // The silent peer pauses for 10 seconds against a read limit of 0.3, so the time-out must come
  // from the socket. The early closer sends 2 of the 4 bytes wanted, so the read can never
  // complete. The absurd length is one byte over the limit and must fail for its size, not by
  // timing out.
  const Case cases[] = {
      {"silent peer", {TCPScriptStep::pause(10)}, 4, platform::TCPSocketErrorReadTimeout},
      {"peer closes early", {TCPScriptStep::send("ab"), TCPScriptStep::close()}, 4, platform::TCPSocketErrorClosedByPeer},
      {"absurd length", {TCPScriptStep::pause(10)}, TCPSocket::kMaximumReadLength + 1, platform::TCPSocketErrorReadTooLarge},
  };
  for (const Case& c : cases) {
    TCPTestServer server(c.script);
    auto recorder = std::make_shared<SocketRecorder>();
    auto socket = TCPSocket::create(recorder);
    ASSERT_TRUE(socket->connectToHost("127.0.0.1", server.port(), 5).ok());
    socket->readDataToLength(c.readLength, 0.3, 7);
    auto start = std::chrono::steady_clock::now();
    // The disconnect is the last event of a failure, so once it is seen the error has been
    // recorded too.
    ASSERT_TRUE(loop.runUntil([&] { return recorder->disconnected; }, 5.0)) << c.name;
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 4.0) << c.name;
    ASSERT_TRUE(recorder->error) << c.name;
    EXPECT_EQ(recorder->error->domain, platform::kTCPSocketErrorDomain) << c.name;
    EXPECT_EQ(recorder->error->code, c.code) << c.name;
    EXPECT_EQ(recorder->events.back(), "disconnect") << c.name;
    EXPECT_FALSE(socket->isConnected());
  }

  auto refused = std::make_shared<SocketRecorder>();
  auto socket = TCPSocket::create(refused);
  // Success here means only that the attempt has begun. The refusal arrives later through the
  // delegate, with the system's errno value as its code.
  ASSERT_TRUE(socket->connectToHost("127.0.0.1", closed.port(), 5).ok());
  ASSERT_TRUE(loop.runUntil([&] { return refused->disconnected; }, 5.0));
  ASSERT_TRUE(refused->error);
  EXPECT_EQ(refused->error->code, ECONNREFUSED);
  // No "connect" comes before the error, because the connection was never made.
  EXPECT_EQ(refused->events, (std::vector<std::string>{"error " + std::to_string(ECONNREFUSED), "disconnect"}));

  // The same socket may connect again after a failure.
  auto server = TCPTestServer::echo();
  ASSERT_TRUE(socket->connectToHost("127.0.0.1", server->port(), 5).ok());
  ASSERT_TRUE(loop.runUntil([&] { return socket->isConnected(); }, 5.0));
}

TEST_F(TCPSocketTest, AClearedDelegateHearsNothingAndNoSocketIsLeft) {
  {
    // The inner block destroys server, recorder and socket before the open sockets are counted.
    auto server = TCPTestServer::echo();
    auto recorder = std::make_shared<SocketRecorder>();
    auto socket = TCPSocket::create(recorder);
    ASSERT_TRUE(socket->connectToHost("127.0.0.1", server->port(), 5).ok());
    socket->writeData(platform::dataFromString("ping"), 5, 1);
    socket->readDataToLength(4, 5, 1);
    ASSERT_TRUE(loop.runUntil([&] { return !recorder->reads.empty(); }, 5.0));
    // The loop does not run between these calls and the clearing of the delegate, so their
    // callbacks are still outstanding and must not reach the recorder.
    socket->writeData(platform::dataFromString("late"), 5, 2);
    socket->readDataToLength(4, 5, 2);
    socket->setDelegate({});
    socket->disconnect();
    // Silence has no event to wait for, so the loop simply runs for a fixed time in which a stray
    // callback could show up.
    loop.runFor(0.1);
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"connect 127.0.0.1", "write 1", "read 1"}));
  }
  EXPECT_EQ(nettest::openSocketCount(), socketsBefore);
}

}  // namespace
