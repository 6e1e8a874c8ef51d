/*
 * Drives blocking loopback sockets from one epoll loop and records how long each answer takes.
 * Each pass sends the requests whose moment has come, sets the timer for the earliest later one,
 * then sleeps until the timer or a socket is ready. Received bytes collect in the client's buffer
 * until wholeAnswer finds a complete answer there, which clears waiting and lets a later pass send
 * again. A client thus has at most one request outstanding, and the run normally ends once none is
 * waiting or has requests left.
 */
#include "bench/service/paced_clients.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>

namespace benchsupport {
namespace {

using Clock = std::chrono::steady_clock;

int connectTo(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The length of the first whole answer in `buffer` and its status; nothing while it is partial.
struct Answer {
  size_t length;
  int status;
};
// For "HTTP/1.1 200 OK", "Content-Length: 5" and the body "hello", headEnd is 34, so the length is
// 34 + 4 + 5 = 43 and a shorter buffer counts as partial. An answer with no Content-Length is
// taken to have no body.
std::optional<Answer> wholeAnswer(const std::string& buffer) {
  const size_t headEnd = buffer.find("\r\n\r\n");
  if (headEnd == std::string::npos) return std::nullopt;
  size_t bodyLength = 0;
  for (size_t line = buffer.find("\r\n") + 2; line < headEnd;) {
    const size_t end = buffer.find("\r\n", line);
    const std::string_view header(buffer.data() + line, end - line);
    if (header.size() > 15 && strncasecmp(header.data(), "Content-Length:", 15) == 0) {
      bodyLength = std::strtoul(std::string(header.substr(15)).c_str(), nullptr, 10);
    }
    line = end + 2;
  }
  if (buffer.size() < headEnd + 4 + bodyLength) return std::nullopt;
  const int status = buffer.size() > 12 ? std::atoi(buffer.c_str() + 9) : 0;
  return Answer{headEnd + 4 + bodyLength, status};
}

struct Client {
  int fd = -1;
  int sent = 0;        // requests sent
  bool waiting = false;  // for an answer
  Clock::time_point sentAt;
  std::string buffer;
};

}  // namespace

PacedRun runPacedClients(int port, const std::vector<std::string>& targets, int clients, int requestsPerClient,
                         std::chrono::microseconds pace) {
  PacedRun run;
  std::vector<Client> all(static_cast<size_t>(clients));
  const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
  const int timer = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  // The value -1 marks the timer's events; a client's events carry its index in `all`.
  epoll_event timerEvent{EPOLLIN, {.u32 = static_cast<uint32_t>(-1)}};
  ::epoll_ctl(epoll, EPOLL_CTL_ADD, timer, &timerEvent);
  for (int c = 0; c < clients; ++c) {
    all[c].fd = connectTo(port);
    if (all[c].fd < 0) {
      // A client that could not connect loses all its requests at once; marking them as sent keeps
      // the loop from using its invalid descriptor.
      run.failures += static_cast<size_t>(requestsPerClient);
      all[c].sent = requestsPerClient;
      continue;
    }
    epoll_event event{EPOLLIN, {.u32 = static_cast<uint32_t>(c)}};
    ::epoll_ctl(epoll, EPOLL_CTL_ADD, all[c].fd, &event);
  }
  const Clock::time_point start = Clock::now() + std::chrono::milliseconds(1);
  // With a pace of 8000 µs and 64 clients, client 3 begins 375 µs after start and its request 2 is
  // due at 16,375 µs, so the sends are spread over the pace.
  const auto moment = [&](int c, int i) { return start + pace * c / clients + pace * i; };
  const auto send = [&](int c) {
    Client& client = all[c];
    const std::string& target = targets[(static_cast<size_t>(c) * requestsPerClient + client.sent) % targets.size()];
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    client.sentAt = Clock::now();
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE. A
    // failed send leaves waiting false but still uses up the request.
    if (::send(client.fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
      ++run.failures;
    } else {
      client.waiting = true;
    }
    ++client.sent;
  };
  Clock::time_point lastAnswer = start;
  for (;;) {
    // Send what is due; find the next moment to wake for.
    const Clock::time_point now = Clock::now();
    std::optional<Clock::time_point> next;
    bool busy = false;
    for (int c = 0; c < clients; ++c) {
      Client& client = all[c];
      if (client.waiting) {
        busy = true;
        continue;
      }
      if (client.sent >= requestsPerClient) continue;
      busy = true;
      const Clock::time_point due = moment(c, client.sent);
      if (due <= now) {
        send(c);
      } else if (!next || due < *next) {
        next = due;
      }
    }
    if (!busy) break;
    if (next) {
      // The timer is set to an absolute time, so a moment that passes before the call below makes
      // it expire at once instead of being missed.
      const auto after = std::chrono::duration_cast<std::chrono::nanoseconds>(next->time_since_epoch()).count();
      itimerspec at{{0, 0}, {static_cast<time_t>(after / 1000000000), static_cast<long>(after % 1000000000)}};
      ::timerfd_settime(timer, TFD_TIMER_ABSTIME, &at, nullptr);
    }
    epoll_event events[64];
    const int ready = ::epoll_wait(epoll, events, 64, 10000);
    if (ready <= 0) {
      if (ready < 0 && errno == EINTR) continue;
      break;  // nothing for ten seconds: the rest are failures
    }
    for (int e = 0; e < ready; ++e) {
      if (events[e].data.u32 == static_cast<uint32_t>(-1)) {
        uint64_t expirations = 0;
        (void)::read(timer, &expirations, sizeof expirations);
        continue;
      }
      Client& client = all[events[e].data.u32];
      char chunk[65536];
      const ssize_t got = ::recv(client.fd, chunk, sizeof chunk, MSG_DONTWAIT);
      if (got <= 0) {
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        // Closed: what it had not answered, and what it would still have asked, are lost.
        ::epoll_ctl(epoll, EPOLL_CTL_DEL, client.fd, nullptr);
        // Of 200 requests with 50 sent and the last unanswered, 150 + 1 = 151 are lost. The socket
        // has left epoll, or its closed state would keep waking the loop; its descriptor is closed
        // after the loop.
        run.failures += static_cast<size_t>(requestsPerClient - client.sent) + (client.waiting ? 1 : 0);
        client.sent = requestsPerClient;
        client.waiting = false;
        continue;
      }
      client.buffer.append(chunk, static_cast<size_t>(got));
      if (const auto answer = wholeAnswer(client.buffer); answer && client.waiting) {
        lastAnswer = Clock::now();
        // An answer with another status counts both here and as a failure.
        run.latenciesMs.push_back(std::chrono::duration<double, std::milli>(lastAnswer - client.sentAt).count());
        if (answer->status != 200) ++run.failures;
        client.buffer.erase(0, answer->length);
        client.waiting = false;
      }
    }
  }
  for (const Client& client : all) {
    if (client.waiting) ++run.failures;
    if (client.fd >= 0) ::close(client.fd);
  }
  ::close(timer);
  ::close(epoll);
  // Measured to the last answer, so a final timeout adds nothing; with no answers it is zero.
  run.seconds = std::chrono::duration<double>(lastAnswer - start).count();
  return run;
}

}  // namespace benchsupport
