#include "service/speech_listener.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/foundation/json.hpp"
#include "service/service_request.hpp"
#include "service/speech_service.hpp"

namespace {

double wallSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool sendAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

void answer(int descriptor, int status, const std::string& body) {
  const char* reason = status == 200 ? "OK" : status == 404 ? "Not Found" : status == 413 ? "Payload Too Large" : "Bad Request";
  std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                      "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  reply += body;
  sendAll(descriptor, reply);
}

// The value of a header field in a request head, case-insensitively by name.
std::optional<std::string_view> headerValue(std::string_view head, std::string_view name) {
  size_t line = head.find("\r\n");
  while (line != std::string_view::npos && line + 2 < head.size()) {
    const size_t start = line + 2;
    const size_t end = head.find("\r\n", start);
    const std::string_view field = head.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    const size_t colon = field.find(':');
    if (colon == name.size() && std::equal(name.begin(), name.end(), field.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        })) {
      std::string_view value = field.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      return value;
    }
    line = end;
  }
  return std::nullopt;
}

}  // namespace

SpeechListener::SpeechListener(SpeechService& service, LogLine log) : service_(service), log_(std::move(log)) {}

SpeechListener::~SpeechListener() { stop(); }

int SpeechListener::bind(int port) {
  listening_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listening_ < 0) return -1;
  const int reuse = 1;
  setsockopt(listening_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t length = sizeof address;
  if (::bind(listening_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listening_, SOMAXCONN) != 0 ||
      getsockname(listening_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(listening_);
    listening_ = -1;
    return -1;
  }
  return ntohs(address.sin_port);
}

void SpeechListener::start() {
  if (listening_ < 0 || acceptor_.joinable()) return;
  acceptor_ = std::thread([this] { acceptLoop(); });
}

void SpeechListener::stop() {
  stopping_ = true;
  if (listening_ >= 0) ::shutdown(listening_, SHUT_RDWR);
  if (acceptor_.joinable()) acceptor_.join();
  if (listening_ >= 0) ::close(listening_);
  listening_ = -1;
  std::vector<Worker> workers;
  {
    std::lock_guard lock(mutex_);
    for (const int descriptor : open_) ::shutdown(descriptor, SHUT_RDWR);
    workers.swap(workers_);
  }
  for (Worker& worker : workers) worker.thread.join();
}

void SpeechListener::reapFinished() {
  for (auto worker = workers_.begin(); worker != workers_.end();) {
    if (*worker->done) {
      worker->thread.join();
      worker = workers_.erase(worker);
    } else {
      ++worker;
    }
  }
}

void SpeechListener::acceptLoop() {
  while (!stopping_) {
    pollfd ready{listening_, POLLIN, 0};
    if (::poll(&ready, 1, 200) <= 0) continue;
    const int descriptor = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
    if (descriptor < 0) {
      if (stopping_) return;
      continue;
    }
    std::lock_guard lock(mutex_);
    reapFinished();
    if (open_.size() >= kMaximumConnections) {
      ::close(descriptor);
      continue;
    }
    timeval idle{kIdleSeconds, 0};
    setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &idle, sizeof idle);
    open_.push_back(descriptor);
    auto done = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back({std::thread([this, descriptor, done] {
                          serve(descriptor);
                          *done = true;
                        }),
                        done});
  }
}

void SpeechListener::serve(int descriptor) {
  std::string buffer;
  char chunk[4096];
  bool open = true;
  while (open && !stopping_) {
    const size_t headEnd = buffer.find("\r\n\r\n");
    if (headEnd == std::string::npos) {
      if (buffer.size() > kMaximumHeaderBytes) {
        answer(descriptor, 400, R"({"ret":-1})");
        break;
      }
      const ssize_t received = ::recv(descriptor, chunk, sizeof chunk, 0);
      if (received < 0 && errno == EINTR) continue;
      if (received <= 0) break;
      buffer.append(chunk, static_cast<size_t>(received));
      continue;
    }
    const std::string_view head(buffer.data(), headEnd + 2);
    const size_t lineEnd = head.find("\r\n");
    const std::string_view requestLine = head.substr(0, lineEnd);
    const size_t firstSpace = requestLine.find(' ');
    const size_t lastSpace = requestLine.rfind(' ');
    const auto lengthText = headerValue(head, "Content-Length");
    const auto length = lengthText ? parseDecimal(*lengthText, 0, static_cast<int64_t>(kMaximumBodyBytes)) : std::optional<int64_t>(0);
    if (firstSpace == std::string_view::npos || lastSpace <= firstSpace || requestLine.substr(0, firstSpace) != "POST" ||
        !requestLine.substr(lastSpace + 1).starts_with("HTTP/1.")) {
      answer(descriptor, 400, R"({"ret":-1})");
      break;
    }
    if (!length) {
      answer(descriptor, 413, R"({"ret":-1})");
      break;
    }
    // Taken before the body is read: reading may move the buffer that the head's views point into.
    const std::string target(requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1));
    const size_t total = headEnd + 4 + static_cast<size_t>(*length);
    while (buffer.size() < total && open) {
      const ssize_t received = ::recv(descriptor, chunk, sizeof chunk, 0);
      if (received < 0 && errno == EINTR) continue;
      if (received <= 0) open = false;
      else buffer.append(chunk, static_cast<size_t>(received));
    }
    if (!open) break;
    const platform::ByteView body(reinterpret_cast<const uint8_t*>(buffer.data() + headEnd + 4), static_cast<size_t>(*length));
    const SpeechService::Reply reply = service_.answer(target, body, wallSeconds());
    const auto json = platform::writeJSON(reply.json);
    answer(descriptor, reply.status, json.ok() ? json.value() : R"({"ret":-1})");
    if (log_) {
      // The path only: the query carries the session's token and the user's words.
      log_("speech " + std::to_string(reply.status) + " " + std::to_string(*length) + " POST " +
           std::string(target.substr(0, target.find('?'))));
    }
    buffer.erase(0, total);
  }
  std::lock_guard lock(mutex_);
  open_.erase(std::remove(open_.begin(), open_.end(), descriptor), open_.end());
  ::close(descriptor);
}
