/*
 * Wraps one IPv4 stream descriptor and turns system results into the simple answers its callers
 * get. connect() stores the descriptor only after success, and sendAll() and readOnce() need it to
 * be open. A failure in either closes the socket, so the caller must connect again before going
 * on. resolveIPv4Address() stands apart and yields the dotted form that connect() expects.
 */
#include "platform/net/blocking_socket.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>

namespace platform {

namespace {

timeval toTimeval(int64_t micros) {
  timeval value{};
  value.tv_sec = static_cast<time_t>(micros / 1'000'000);
  // The microsecond part must stay below one million: 1,500,000 becomes 1 second and 500,000
  // microseconds.
  value.tv_usec = static_cast<suseconds_t>(micros % 1'000'000);
  return value;
}

}  // namespace

int BlockingSocket::connect(const std::string& dottedAddress, uint16_t port, int64_t timeoutMicros) {
  // An earlier connection is dropped first, even if the new address then proves invalid.
  close();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (inet_pton(AF_INET, dottedAddress.c_str(), &address.sin_addr) != 1) return EINVAL;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const timeval timeout = toTimeval(std::max<int64_t>(0, timeoutMicros));
  const int reuse = 1;
  // Set before connecting, because on Linux the send time-out also limits how long connect()
  // waits.
  if (setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) != 0 ||
      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0 ||
      setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0) {
    // Saved first, since closing the descriptor may overwrite errno.
    const int error = errno;
    ::close(fd);
    return error;
  }
  int result;
  do {
    result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  descriptor_ = fd;
  timeoutMicros_ = timeoutMicros;
  return 0;
}

bool BlockingSocket::sendAll(ByteView bytes, size_t pieceSize) {
  if (descriptor_ < 0) return false;
  // A size of 0 becomes 1, because a send of no bytes returns 0 and would count as a failure
  // below.
  pieceSize = std::max<size_t>(1, pieceSize);
  // One deadline covers the whole call, not each piece.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(std::max<int64_t>(0, timeoutMicros_));
  size_t sent = 0;
  while (sent < bytes.size()) {
    const size_t piece = std::min(pieceSize, bytes.size() - sent);
    const ssize_t written = ::send(descriptor_, bytes.data() + sent, piece, MSG_NOSIGNAL);
    if (written > 0) {
      // The system may take less than a full piece, so progress follows its count. Ten bytes in
      // pieces of 4 go as 4, 4 and 2 when each is taken whole.
      sent += static_cast<size_t>(written);
      continue;
    }
    // A peer that stops reading must not hold the sender for ever: pieces that would block
    // are retried only until the time-out has passed.
    const bool retry = written < 0 && (errno == EINTR || (errno == EAGAIN && std::chrono::steady_clock::now() < deadline));
    if (!retry) {
      close();
      return false;
    }
  }
  return true;
}

ssize_t BlockingSocket::readOnce(uint8_t* buffer, size_t capacity) {
  if (descriptor_ < 0 || !buffer || capacity == 0) return -1;
  ssize_t received;
  do {
    received = ::recv(descriptor_, buffer, capacity, 0);
  } while (received < 0 && errno == EINTR);
  // Zero means the peer has closed. A receive time-out also arrives here, as an error, and so ends
  // the connection too.
  if (received <= 0) {
    close();
    return -1;
  }
  return received;
}

void BlockingSocket::close() {
  if (descriptor_ >= 0) ::close(descriptor_);
  // Resetting makes a second close() harmless; the system may already have given the old number to
  // another file.
  descriptor_ = -1;
}

std::string resolveIPv4Address(const std::string& host) {
  if (host.empty()) return {};
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return {};
  char text[INET_ADDRSTRLEN] = {};
  // The cast holds because the hints ask for IPv4 only. Of several addresses, the first is used.
  const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  const bool ok = inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr;
  freeaddrinfo(found);
  return ok ? std::string(text) : std::string();
}

}  // namespace platform
