#include "service/package_http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "service/service_log.hpp"

namespace {

const char* reasonOf(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 416: return "Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    default: return "Error";
  }
}

bool sendAll(int fd, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t sent = ::send(fd, bytes, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

PackageHttpServer::PackageHttpServer(const OfflinePackageStore& store, PackageFaults faults, LogLine log)
    : store_(store), faults_(faults), log_(std::move(log)) {}

PackageHttpServer::~PackageHttpServer() {
  stop();
  if (listening_ >= 0) ::close(listening_);
}

int PackageHttpServer::bind(int port) {
  listening_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listening_ < 0) return -1;
  const int on = 1;
  ::setsockopt(listening_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listening_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listening_, SOMAXCONN) != 0 ||
      ::getsockname(listening_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(listening_);
    listening_ = -1;
    return -1;
  }
  return ntohs(address.sin_port);
}

void PackageHttpServer::start() {
  if (listening_ >= 0 && !acceptor_.joinable()) acceptor_ = std::thread([this] { acceptLoop(); });
}

void PackageHttpServer::stop() {
  if (stopping_.exchange(true)) return;
  if (listening_ >= 0) ::shutdown(listening_, SHUT_RDWR);
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(connectionsMutex_);
    for (const int fd : connections_) ::shutdown(fd, SHUT_RDWR);
    workers.swap(workers_);
  }
  for (auto& worker : workers) worker.join();
}

void PackageHttpServer::acceptLoop() {
  while (!stopping_) {
    const int fd = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // the listening socket was shut down
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::lock_guard lock(connectionsMutex_);
    if (stopping_) {
      ::close(fd);
      return;
    }
    connections_.push_back(fd);
    workers_.emplace_back([this, fd] { serveConnection(fd); });
  }
}

void PackageHttpServer::serveConnection(int fd) {
  std::string buffer;
  char chunk[4096];
  bool open = true;
  while (open && !stopping_) {
    size_t end = buffer.find("\r\n\r\n");
    while (end == std::string::npos) {
      if (buffer.size() > kMaximumHeadBytes) {
        static constexpr std::string_view kTooLarge =
            "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        sendAll(fd, kTooLarge.data(), kTooLarge.size());
        open = false;
        break;
      }
      pollfd waiting{fd, POLLIN, 0};
      if (::poll(&waiting, 1, kIdleMilliseconds) <= 0) {
        open = false;
        break;
      }
      const ssize_t received = ::recv(fd, chunk, sizeof chunk, 0);
      if (received <= 0) {
        open = false;
        break;
      }
      buffer.append(chunk, static_cast<size_t>(received));
      end = buffer.find("\r\n\r\n");
    }
    if (!open) break;
    open = answer(fd, std::string_view(buffer).substr(0, end));
    buffer.erase(0, end + 4);
  }
  std::lock_guard lock(connectionsMutex_);
  connections_.erase(std::remove(connections_.begin(), connections_.end(), fd), connections_.end());
  ::close(fd);
}

PackageHttpServer::RequestHead PackageHttpServer::parseRequestHead(std::string_view head) {
  RequestHead parsed;
  const size_t lineEnd = head.find("\r\n");
  const std::string_view requestLine = head.substr(0, lineEnd);
  std::string_view rest = lineEnd == std::string_view::npos ? std::string_view() : head.substr(lineEnd + 2);
  while (!rest.empty()) {
    const size_t next = rest.find("\r\n");
    const std::string_view line = rest.substr(0, next);
    rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 2);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = line.substr(colon + 1);
    if (equalsIgnoringCase(name, "Range")) {
      // Keep the blanks after "=": they are the app's way of writing the header.
      parsed.range = std::string(value.starts_with(' ') ? value.substr(1) : value);
    }
    if (equalsIgnoringCase(name, "Connection") && equalsIgnoringCase(trimmed(value), "close")) parsed.keepAlive = false;
  }
  const size_t firstBlank = requestLine.find(' ');
  const size_t secondBlank = requestLine.rfind(' ');
  if (firstBlank == std::string_view::npos || secondBlank <= firstBlank) {
    parsed.keepAlive = false;
    return parsed;
  }
  parsed.wellFormed = true;
  parsed.method = std::string(requestLine.substr(0, firstBlank));
  parsed.target = std::string(requestLine.substr(firstBlank + 1, secondBlank - firstBlank - 1));
  if (requestLine.substr(secondBlank + 1) == "HTTP/1.0") parsed.keepAlive = false;
  std::string_view path = parsed.target;
  if (const size_t query = path.find('?'); query != std::string_view::npos) path = path.substr(0, query);
  if (path.starts_with('/')) path.remove_prefix(1);
  parsed.path = std::string(path);
  return parsed;
}

bool PackageHttpServer::answer(int fd, std::string_view headText) {
  const RequestHead head = parseRequestHead(headText);
  bool keepAlive = head.keepAlive;
  PackageAnswer result;
  if (!head.wellFormed) {
    result = {400, {}, {}, "malformed request line"};
  } else if (head.method != "GET") {
    result = {405, {}, {}, "only GET is served"};
    keepAlive = false;
  } else {
    result = answerPackage(store_, head.path, head.range, faults_);
  }
  const std::string& target = head.target;
  const std::optional<std::string>& range = head.range;

  std::string response = "HTTP/1.1 " + std::to_string(result.status) + " " + reasonOf(result.status) + "\r\n";
  response += result.status < 300 ? "Content-Type: application/zip\r\n" : "Content-Type: text/plain\r\n";
  response += "Accept-Ranges: bytes\r\n";
  response += "Content-Length: " + std::to_string(result.body.size()) + "\r\n";
  if (!result.contentRange.empty()) response += "Content-Range: " + result.contentRange + "\r\n";
  if (!result.error.empty()) response += "X-Service-Error: " + result.error + "\r\n";
  response += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";

  size_t bodyBytes = result.body.size();
  bool broken = false;
  if (faults_.dropAfterBytes >= 0 && static_cast<uint64_t>(faults_.dropAfterBytes) < bodyBytes) {
    bodyBytes = static_cast<size_t>(faults_.dropAfterBytes);
    broken = true;
  }
  bool sent = sendAll(fd, response.data(), response.size()) && sendAll(fd, result.body.data(), bodyBytes);

  char logHead[96];
  std::snprintf(logHead, sizeof logHead, "%s %d %zu ", logTimeOfDay().c_str(), result.status, result.body.size());
  log_(std::string(logHead) + (head.wellFormed ? printableForLog(head.method) : std::string("?")) + " " + printableForLog(target) + (range ? " range " + printableForLog(*range) : "") +
       (broken ? " (broken off after " + std::to_string(bodyBytes) + " bytes)" : "") +
       (result.error.empty() ? "" : " (" + printableForLog(result.error) + ")"));
  return sent && keepAlive && !broken;
}
