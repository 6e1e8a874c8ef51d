/*
 * Gives the loopback test servers their listening socket, a wake-up descriptor and a monotonic
 * clock. A server thread polls the wake descriptor beside its sockets; another thread writes to it
 * to end that poll early, and the server thread drains it so that the next poll can block again.
 */
#include "platform/net/testing/socket_helpers.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace testsupport::detail {

int listenOnLoopback(uint16_t& port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) throw std::runtime_error("socket: " + std::string(strerror(errno)));
  int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 256) != 0) {
    // close may overwrite errno, so the cause is kept for the message.
    int saved = errno;
    close(fd);
    throw std::runtime_error("bind/listen on 127.0.0.1: " + std::string(strerror(saved)));
  }
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

int makeWakeDescriptor() {
  int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) throw std::runtime_error("eventfd: " + std::string(strerror(errno)));
  return fd;
}

void signalWake(int fd) {
  uint64_t one = 1;
  [[maybe_unused]] ssize_t written = write(fd, &one, sizeof one);
}

void drainWake(int fd) {
  uint64_t value;
  // The first read resets the eventfd counter to zero; the next one fails on the non-blocking
  // descriptor and ends the loop.
  while (read(fd, &value, sizeof value) > 0) {
  }
}

double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace testsupport::detail
