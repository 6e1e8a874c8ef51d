/*
 * Runs one worker thread that accepts a client, gives it a slot in received_, echoes or plays the
 * script until that client ends, then takes the next. Bytes are recorded as they are read, under
 * mutex_, which also guards finished_ and stopping_; waiting test threads sleep on changed_. To
 * stop, the destructor sets stopping_ and signals wakeFd_; the worker's polls include that
 * descriptor and its loops recheck the flag.
 */
#include "platform/net/testing/tcp_test_server.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/net/testing/socket_helpers.hpp"

namespace testsupport {

using detail::steadySeconds;

std::unique_ptr<TCPTestServer> TCPTestServer::echo(size_t fragmentSize, double fragmentDelay) {
  return std::unique_ptr<TCPTestServer>(new TCPTestServer(true, fragmentSize, fragmentDelay));
}

TCPTestServer::TCPTestServer(std::vector<TCPScriptStep> script) : script_(std::move(script)) {
  listenFd_ = detail::listenOnLoopback(port_);
  wakeFd_ = detail::makeWakeDescriptor();
  // Started last, since serve() uses both descriptors at once.
  thread_ = std::thread([this] { serve(); });
}

TCPTestServer::TCPTestServer(bool echo, size_t fragmentSize, double fragmentDelay)
    : echo_(echo), fragmentSize_(fragmentSize), fragmentDelay_(fragmentDelay) {
  listenFd_ = detail::listenOnLoopback(port_);
  wakeFd_ = detail::makeWakeDescriptor();
  thread_ = std::thread([this] { serve(); });
}

TCPTestServer::~TCPTestServer() {
  {
    // The flag is set before the signal, so a worker woken by it finds stopping_ true. The
    // descriptors are closed only after the join because the worker still polls them.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  detail::signalWake(wakeFd_);
  thread_.join();
  close(listenFd_);
  close(wakeFd_);
}

std::vector<std::string> TCPTestServer::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

size_t TCPTestServer::connectionCount() const {
  std::lock_guard lock(mutex_);
  return received_.size();
}

bool TCPTestServer::waitForConnectionCount(size_t count, double timeoutSeconds) const {
  std::unique_lock lock(mutex_);
  // Counts slots, so it can return true before the client has sent a byte.
  return changed_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [&] { return received_.size() >= count; });
}

bool TCPTestServer::waitUntilClientsDone(size_t count, double timeoutSeconds) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [&] { return finished_ >= count; });
}

// Waits until `fd` is readable; false when stopped or past the deadline.
bool TCPTestServer::waitReadable(int fd, double deadline) {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return false;
    }
    const double left = deadline - steadySeconds();
    if (left <= 0) return false;
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    // The extra 1 ms keeps a short remainder from becoming a zero wait: 0.25 s left gives 251 ms,
    // while 30 s gives 1001 ms and then another pass.
    int ready = poll(fds, 2, static_cast<int>(std::min(left, 1.0) * 1000.0) + 1);
    if (ready < 0 && errno != EINTR) return false;
    if (fds[1].revents) detail::drainWake(wakeFd_);
    // Hang-up and error bits count as readable too; the recv that follows then reports them.
    if (fds[0].revents) return true;
  }
}

bool TCPTestServer::sleepUnlessStopped(double seconds) {
  const double deadline = steadySeconds() + seconds;
  while (steadySeconds() < deadline) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return false;
    }
    pollfd fd{wakeFd_, POLLIN, 0};
    poll(&fd, 1, static_cast<int>(std::min(deadline - steadySeconds(), 0.05) * 1000.0) + 1);
  }
  return true;
}

bool TCPTestServer::sendAll(int fd, const std::string& bytes, size_t fragmentSize, double fragmentDelay) {
  // With 10 bytes and a fragment size of 4 the pieces are 4, 4 and 2, with the delay before the
  // second and the third.
  const size_t step = fragmentSize == 0 ? std::max<size_t>(1, bytes.size()) : fragmentSize;
  for (size_t offset = 0; offset < bytes.size(); offset += step) {
    if (offset > 0 && fragmentDelay > 0 && !sleepUnlessStopped(fragmentDelay)) return false;
    size_t length = std::min(step, bytes.size() - offset);
    size_t done = 0;
    while (done < length) {
      // send may take only part of the piece, so the loop goes on from done. MSG_NOSIGNAL turns a
      // closed peer into an error return instead of SIGPIPE.
      ssize_t sent = ::send(fd, bytes.data() + offset + done, length - done, MSG_NOSIGNAL);
      if (sent < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += static_cast<size_t>(sent);
    }
  }
  return true;
}

void TCPTestServer::serveClient(int fd, size_t index) {
  // Blocking I/O for the client; every wait also watches the stop signal.
  int flags = 0;
  (void)flags;
  auto record = [&](const char* data, size_t length) {
    std::lock_guard lock(mutex_);
    received_[index].append(data, length);
  };
  // Returns 0 when the client closed, -1 on a stop, an error or 30 s without input, and a positive
  // value to carry on. That value can be 1 with nothing appended, so callers look at the string.
  auto readSome = [&](std::string* into, size_t most) -> ssize_t {
    if (!waitReadable(fd, steadySeconds() + 30.0)) return -1;
    char buffer[65536];
    ssize_t got = recv(fd, buffer, std::min(sizeof buffer, most), MSG_DONTWAIT);
    if (got > 0) {
      record(buffer, static_cast<size_t>(got));
      if (into) into->append(buffer, static_cast<size_t>(got));
    }
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return 1;  // try again
    return got;
  };

  if (echo_) {
    for (;;) {
      std::string chunk;
      ssize_t got = readSome(&chunk, 65536);
      if (got <= 0) break;
      if (!chunk.empty() && !sendAll(fd, chunk, fragmentSize_, fragmentDelay_)) break;
    }
    return;
  }
  for (const TCPScriptStep& step : script_) {
    switch (step.kind) {
      case TCPScriptStep::Kind::Expect: {
        std::string got;
        while (got.size() < step.length) {
          // Asks for no more than is missing, so bytes beyond this step stay in the socket for the
          // next one.
          if (readSome(&got, step.length - got.size()) <= 0) return;
        }
        break;
      }
      case TCPScriptStep::Kind::Send:
        if (!sendAll(fd, step.bytes, step.fragmentSize, step.fragmentDelay)) return;
        break;
      case TCPScriptStep::Kind::Pause:
        if (!sleepUnlessStopped(step.seconds)) return;
        break;
      case TCPScriptStep::Kind::Close:
        return;
    }
  }
  while (readSome(nullptr, 65536) > 0) {
  }
}

void TCPTestServer::serve() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    if (poll(fds, 2, 1000) < 0 && errno != EINTR) return;
    if (fds[1].revents) detail::drainWake(wakeFd_);
    if (!(fds[0].revents & POLLIN)) continue;
    int client = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    size_t index;
    {
      std::lock_guard lock(mutex_);
      index = received_.size();
      received_.emplace_back();
      changed_.notify_all();
    }
    serveClient(client, index);
    ::close(client);
    // Counted after the close; the lock ends with this pass, before the loop takes mutex_ again.
    std::lock_guard lock(mutex_);
    ++finished_;
    changed_.notify_all();
  }
}

}  // namespace testsupport
