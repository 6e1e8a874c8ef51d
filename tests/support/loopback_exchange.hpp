#pragma once
// Test helpers: a fresh connection to a port of 127.0.0.1, and raw bytes sent on one with whatever
// comes back before the peer closes it or stays quiet for the given time.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace testsupport {

// The connected socket, or -1 when nothing accepts on the port.
inline int connectToLoopback(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// What the peer sends on `fd` until it closes the connection or stays quiet for the time given.
inline std::string readOnLoopback(int fd, int quietMilliseconds) {
  std::string reply;
  char buffer[65536];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, quietMilliseconds) > 0) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    reply.append(buffer, static_cast<size_t>(n));
  }
  return reply;
}

inline std::string exchangeOnLoopback(int port, const std::string& bytes, int quietMilliseconds) {
  const int fd = connectToLoopback(port);
  std::string reply;
  if (fd >= 0) {
    send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    shutdown(fd, SHUT_WR);
    reply = readOnLoopback(fd, quietMilliseconds);
    close(fd);
  }
  return reply;
}

}  // namespace testsupport
