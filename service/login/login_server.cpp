#include "service/login/login_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace loginservice {
namespace {

bool readExactly(int fd, uint8_t* out, size_t length) {
  size_t done = 0;
  while (done < length) {
    const ssize_t got = ::recv(fd, out + done, length - done, 0);
    if (got > 0) {
      done += static_cast<size_t>(got);
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

bool writeAll(int fd, const Data& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t sent = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (sent > 0) {
      done += static_cast<size_t>(sent);
    } else if (sent < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

LoginServer::LoginServer(std::shared_ptr<LoginRequestHandler> handler)
    : responder_([handler = std::move(handler)](ByteView frame, uint32_t address, uint16_t port) {
        return handler->handle(frame, address, port);
      }) {}

LoginServer::LoginServer(Responder responder) : responder_(std::move(responder)) {}

LoginServer::~LoginServer() { stop(); }

platform::Status LoginServer::start(uint16_t port) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) return platform::posixError(errno, "socket");
  const int yes = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listenFd_, 16) != 0) {
    const int error = errno;
    ::close(listenFd_);
    listenFd_ = -1;
    return platform::posixError(error, "cannot listen on 127.0.0.1:" + std::to_string(port));
  }
  socklen_t length = sizeof address;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC);
  acceptThread_ = std::thread([this] { acceptLoop(); });
  return {};
}

void LoginServer::stop() {
  if (stopping_.exchange(true)) return;
  if (wakeFd_ >= 0) {
    const uint64_t one = 1;
    (void)::write(wakeFd_, &one, sizeof one);
  }
  if (acceptThread_.joinable()) acceptThread_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    for (int fd : clientFds_) ::shutdown(fd, SHUT_RDWR);
    threads = std::move(clientThreads_);
  }
  for (auto& thread : threads) thread.join();
  if (listenFd_ >= 0) ::close(listenFd_);
  if (wakeFd_ >= 0) ::close(wakeFd_);
  listenFd_ = wakeFd_ = -1;
}

void LoginServer::acceptLoop() {
  while (!stopping_) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++connections_;
    size_t drops = dropsLeft_.load();
    bool drop = false;
    while (drops > 0 && !(drop = dropsLeft_.compare_exchange_weak(drops, drops - 1))) {
    }
    std::lock_guard lock(mutex_);
    if (stopping_) {
      ::close(fd);
      return;
    }
    clientFds_.push_back(fd);
    clientThreads_.emplace_back(
        [this, fd, drop, address = ntohl(peer.sin_addr.s_addr), port = ntohs(peer.sin_port)] { serve(fd, address, port, drop); });
  }
}

void LoginServer::serve(int fd, uint32_t address, uint16_t port, bool drop) {
  for (;;) {
    Data frame(3);
    if (!readExactly(fd, frame.data(), frame.size())) break;
    auto rest = loginsdk::readRequestPrefix(frame);
    if (!rest) break;
    frame.resize(3 + *rest);
    if (!readExactly(fd, frame.data() + 3, *rest)) break;
    if (drop) break;
    auto reply = responder_(frame, address, port);
    if (!reply || !writeAll(fd, *reply)) break;
  }
  forget(fd);
}

void LoginServer::forget(int fd) {
  std::lock_guard lock(mutex_);
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
  std::erase(clientFds_, fd);
}

}  // namespace loginservice
