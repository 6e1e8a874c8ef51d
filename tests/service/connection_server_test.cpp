// The bounded listener with small bounds, so that each bound shows in a fraction of a second:
// requests that are never finished, connections beyond the caps, a framer's refusal, pipelined
// requests, clients that do not read their answers, and a stop while connections are open.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "service/net/connection_server.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/loopback_exchange.hpp"

namespace {

using servicenet::ConnectionLimits;
using servicenet::ConnectionServer;
using servicenet::Framing;

int connectToPort(int port) {
  const int fd = testsupport::connectToLoopback(port);
  EXPECT_GE(fd, 0) << "nothing accepts on port " << port;
  return fd;
}

std::string readUntilClosed(int fd, int quietMilliseconds = 3000) {
  return testsupport::readOnLoopback(fd, quietMilliseconds);
}

// Lines ending in "\n" are requests; "!" refuses the connection; each answer is "<line>ok\n".
struct LineServer {
  explicit LineServer(ConnectionLimits limits)
      : server(
            limits,
            [](std::string_view buffered) {
              if (buffered.starts_with("!")) return Framing::refuse("refused\n");
              const size_t end = buffered.find('\n');
              return end == std::string_view::npos ? Framing::needMore() : Framing::complete(end + 1);
            },
            [](servicenet::Connection& connection, std::string_view request) {
              return connection.send(std::string(request.substr(0, request.size() - 1)) + "ok\n");
            },
            {"busy\n", "late\n"}) {
    std::string error;
    port = server.bind(0, error);
    EXPECT_GT(port, 0) << error;
    server.start();
  }
  ConnectionServer server;
  int port = -1;
};

// Sends the request and reads the first answer's bytes (up to `size`) within 3 s.
std::string askOnce(int fd, std::string_view request, size_t size) {
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 3000) != 1) return {};
  std::string answer(size, '\0');
  const ssize_t got = recv(fd, answer.data(), size, 0);
  answer.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return answer;
}

ConnectionLimits smallLimits() {
  ConnectionLimits limits;
  limits.workers = 2;
  limits.maximumConnections = 8;
  limits.maximumPerAddress = 8;
  limits.requestTimeout = std::chrono::milliseconds(300);
  limits.idleTimeout = std::chrono::milliseconds(2000);
  return limits;
}

TEST(ConnectionServer, AnswersPipelinedRequestsInOrderAndRefusesWhatTheFramerRefuses) {
  LineServer lines(smallLimits());
  const int fd = connectToPort(lines.port);
  send(fd, "a\nb\nc\n", 6, MSG_NOSIGNAL);
  shutdown(fd, SHUT_WR);
  EXPECT_EQ(readUntilClosed(fd), "aok\nbok\ncok\n") << "answered before the half-closed connection closes";
  close(fd);
  const int refused = connectToPort(lines.port);
  send(refused, "!x\n", 3, MSG_NOSIGNAL);
  EXPECT_EQ(readUntilClosed(refused), "refused\n");
  close(refused);
}

TEST(ConnectionServer, ARequestNotFinishedInTimeIsCutOff) {
  LineServer lines(smallLimits());
  const int fd = connectToPort(lines.port);
  // A byte every 100 ms: each arrives well within any per-read time-out, the whole never does.
  std::string reply;
  for (int i = 0; i < 30 && reply.empty(); ++i) {
    send(fd, "x", 1, MSG_NOSIGNAL);
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) > 0) reply = readUntilClosed(fd);
  }
  EXPECT_EQ(reply, "late\n");
  close(fd);
}

// A worker that has just answered waits a moment for its client's next request, but not while
// another connection's request waits for it: with one worker and a long wait, the second client
// is answered at once and the first keeps its connection.
TEST(ConnectionServer, AWorkerWaitingForItsClientsNextRequestServesAnotherClientFirst) {
  ConnectionLimits limits = smallLimits();
  limits.workers = 1;
  limits.linger = std::chrono::seconds(30);
  LineServer lines(limits);
  const int first = connectToPort(lines.port), second = connectToPort(lines.port);
  EXPECT_EQ(askOnce(first, "a\n", 8), "aok\n");
  EXPECT_EQ(askOnce(second, "b\n", 8), "bok\n") << "answered while the worker waited for the first client";
  EXPECT_EQ(askOnce(first, "c\n", 8), "cok\n");
  EXPECT_EQ(askOnce(second, "d\n", 8), "dok\n");
  close(first);
  close(second);
}

TEST(ConnectionServer, IdleConnectionsBeyondTheCapMakeRoomForAClientThatAsks) {
  LineServer lines(smallLimits());
  std::vector<int> idle;
  for (int i = 0; i < 20; ++i) idle.push_back(connectToPort(lines.port));
  const int asking = connectToPort(lines.port);
  EXPECT_EQ(askOnce(asking, "q\n", 8), "qok\n");
  EXPECT_LE(lines.server.openCount(), 8u);
  EXPECT_GE(lines.server.evictedCount(), 13u);
  close(asking);
  for (const int fd : idle) close(fd);
}

// Answers "big" with 4 MiB and anything else with "ok\n".
struct BigAnswerServer {
  explicit BigAnswerServer(ConnectionLimits limits)
      : server(
            limits,
            [](std::string_view buffered) {
              const size_t end = buffered.find('\n');
              return end == std::string_view::npos ? Framing::needMore() : Framing::complete(end + 1);
            },
            [this](servicenet::Connection& connection, std::string_view request) {
              return connection.send(request == "big\n" ? big : std::string("ok\n"));
            },
            {"busy\n", "late\n"}) {
    std::string error;
    port = server.bind(0, error);
    EXPECT_GT(port, 0) << error;
    server.start();
  }
  const std::string big = std::string(size_t{4} << 20, 'b');
  ConnectionServer server;
  int port = -1;
};

// Four clients (twice the workers) pipeline big answers and read none of them: a normal request
// is still answered within a second, each of them loses its connection once it has taken nothing
// for the write time-out, and a client that reads late gets all its answers whole and in order.
TEST(ConnectionServer, ClientsThatDoNotReadTheirAnswersDelayNoOneElse) {
  ConnectionLimits limits = smallLimits();
  limits.maximumConnections = limits.maximumPerAddress = 16;
  limits.writeTimeout = std::chrono::milliseconds(1500);
  BigAnswerServer server(limits);
  std::vector<int> readers;
  for (int i = 0; i < 4; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const int small = 4096;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(server.port));
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string pipelined = "big\nbig\nbig\nbig\n";
    send(fd, pipelined.data(), pipelined.size(), MSG_NOSIGNAL);
    readers.push_back(fd);
  }
  for (const int fd : readers) {
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 3000), 1) << "every reader's answer has begun";
  }

  const auto asked = std::chrono::steady_clock::now();
  const int probe = connectToPort(server.port);
  EXPECT_EQ(askOnce(probe, "q\n", 8), "ok\n");
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1))
      << "answered beside 4 clients that read nothing, with 2 workers";
  EXPECT_LE(server.server.openCount(), 5u) << "at most the four readers and the probe";
  close(probe);

  // A late reader takes all of its four answers.
  const int late = connectToPort(server.port);
  send(late, "big\nbig\nq\n", 10, MSG_NOSIGNAL);
  std::string received;
  char chunk[65536];
  while (received.size() < 2 * server.big.size() + 3) {
    pollfd readable{late, POLLIN, 0};
    if (poll(&readable, 1, 3000) <= 0) break;
    const ssize_t n = recv(late, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    received.append(chunk, static_cast<size_t>(n));
  }
  EXPECT_EQ(received.size(), 2 * server.big.size() + 3);
  EXPECT_EQ(received.find_first_not_of('b'), 2 * server.big.size());
  EXPECT_TRUE(received.ends_with("ok\n"));
  close(late);

  EXPECT_TRUE(testsupport::eventually([&] { return server.server.openCount() == 0; }, std::chrono::seconds(4)))
      << "the readers that took nothing were closed after the write time-out; open: " << server.server.openCount();
  for (const int fd : readers) close(fd);
}

TEST(ConnectionServer, StopsWithConnectionsOpenAndRefusesASecondListenerOnItsPort) {
  auto lines = std::make_unique<LineServer>(smallLimits());
  ConnectionServer second(smallLimits(), [](std::string_view) { return Framing::needMore(); },
                          [](servicenet::Connection&, std::string_view) { return false; });
  std::string error;
  EXPECT_EQ(second.bind(lines->port, error), -1);
  EXPECT_NE(error.find("cannot listen on 127.0.0.1:" + std::to_string(lines->port)), std::string::npos) << error;
  EXPECT_NE(error.find("held by pid " + std::to_string(getpid())), std::string::npos) << error;
  const int open = connectToPort(lines->port);
  send(open, "half", 4, MSG_NOSIGNAL);
  lines->server.stop();
  EXPECT_EQ(readUntilClosed(open), "");
  close(open);
}

}  // namespace
