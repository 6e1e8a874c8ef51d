/*
 * Answers each connection on its own thread from a table that stays unchanged after construction,
 * so lookups need no lock. The constructor binds and starts acceptLoop, which hands each accepted
 * socket to serve, and serve repeats answerOne until the connection ends. Sockets and threads are
 * listed under mutex_ so that the destructor can wake and join them.
 */
#include "bench/service/plain_answer_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace benchsupport {

PlainAnswerServer::PlainAnswerServer(std::unordered_map<std::string, std::string> answers)
    : answers_(std::move(answers)) {
  listening_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listening_ < 0) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listening_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listening_, 256) != 0 ||
      ::getsockname(listening_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(listening_);
    listening_ = -1;
    return;
  }
  // The address left the port at zero, so the system chose one and getsockname reported it. The
  // thread starts last, once the members it uses are ready.
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

PlainAnswerServer::~PlainAnswerServer() {
  stopping_ = true;
  if (listening_ >= 0) ::shutdown(listening_, SHUT_RDWR);
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> connections;
  {
    // The acceptor has ended, so no connection can be added now. serve takes this mutex before it
    // ends, so joining under the lock would deadlock; the threads are moved out and joined
    // afterwards.
    std::lock_guard lock(mutex_);
    for (const int fd : open_) ::shutdown(fd, SHUT_RDWR);
    connections.swap(connections_);
  }
  for (auto& connection : connections) connection.join();
  if (listening_ >= 0) ::close(listening_);
}

void PlainAnswerServer::acceptLoop() {
  while (!stopping_) {
    const int fd = ::accept(listening_, nullptr, nullptr);
    if (fd < 0) {
      if (stopping_) return;
      continue;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::lock_guard lock(mutex_);
    open_.push_back(fd);
    connections_.emplace_back([this, fd] { serve(fd); });
  }
}

bool PlainAnswerServer::answerOne(int fd, std::string& buffer) const {
  static const std::string kNotFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
  char chunk[16384];
  size_t headEnd;
  while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(got));
  }
  // "GET /path HTTP/1.1": the path lies between the first two spaces.
  const size_t from = buffer.find(' ') + 1, to = buffer.find(' ', from);
  const auto found = answers_.find(buffer.substr(from, to - from));
  const std::string& answer = found == answers_.end() ? kNotFound : found->second;
  for (size_t sent = 0; sent < answer.size();) {
    const ssize_t put = ::send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
    if (put <= 0) return false;
    sent += static_cast<size_t>(put);
  }
  // Bytes past the head belong to the next request and stay for the next call.
  buffer.erase(0, headEnd + 4);
  return true;
}

void PlainAnswerServer::serve(int fd) {
  std::string buffer;
  while (answerOne(fd, buffer)) {
  }
  std::lock_guard lock(mutex_);
  // Erased and closed under one lock, so the destructor cannot shut down a descriptor number that
  // has since been reused.
  open_.erase(std::find(open_.begin(), open_.end(), fd));
  ::close(fd);
}

}  // namespace benchsupport
