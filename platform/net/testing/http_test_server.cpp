/*
 * Serves canned HTTP/1.1 answers on the loopback interface from one background thread and records
 * the requests it gets. The thread polls a wake descriptor, the listening socket and the open
 * connections; it cuts requests out of the received bytes, picks an answer by route or handler,
 * and queues it as pieces with due times so that slow or broken-up answers can be imitated.
 * Connections belong to that thread alone. Routes, the handler, recorded requests and counters are
 * shared with the threads that call the public methods and are guarded by mutex_.
 */
#include "platform/net/testing/http_test_server.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>

#include "platform/net/testing/socket_helpers.hpp"

namespace testsupport {

using detail::steadySeconds;

namespace {

std::string reasonFor(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

bool hasHeader(const std::vector<std::pair<std::string, std::string>>& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& field) { return platform::equalsIgnoringASCIICase(field.first, name); });
}

// Accepts the text only if all of it is a decimal number that fits: an empty text, 12a, -1 and an
// overflow all give nothing.
std::optional<size_t> parseNumber(std::string_view text) {
  size_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Tries to cut one whole request off the front of `buffer`; nothing while it is incomplete.
std::optional<RecordedHTTPRequest> takeRequest(std::string& buffer, bool& malformed) {
  size_t headEnd = buffer.find("\r\n\r\n");
  if (headEnd == std::string::npos) {
    // Bounds how much is collected while waiting for the end of the head; a body is not held to
    // this limit.
    if (buffer.size() > 1024 * 1024) malformed = true;
    return std::nullopt;
  }
  RecordedHTTPRequest request;
  // The views below point into the buffer, which stays untouched until the whole request has been
  // read.
  std::string_view head(buffer.data(), headEnd);
  size_t lineEnd = head.find("\r\n");
  std::string_view requestLine = head.substr(0, lineEnd);
  size_t first = requestLine.find(' ');
  // Splitting at the first and the last space keeps a target that itself contains spaces in one
  // piece. Only one space means that a part is missing.
  size_t second = requestLine.rfind(' ');
  if (first == std::string_view::npos || second == first) {
    malformed = true;
    return std::nullopt;
  }
  request.method = std::string(requestLine.substr(0, first));
  request.target = std::string(requestLine.substr(first + 1, second - first - 1));
  request.version = std::string(requestLine.substr(second + 1));
  // The path is what routes are matched by, so /a?b=1 is answered by the route for /a.
  request.path = request.target.substr(0, request.target.find('?'));
  std::string_view rest = lineEnd == std::string_view::npos ? std::string_view() : head.substr(lineEnd + 2);
  while (!rest.empty()) {
    size_t end = rest.find("\r\n");
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    request.headers.add(std::string(line.substr(0, colon)), std::string(trim(line.substr(colon + 1))));
  }

  size_t consumed = headEnd + 4;
  auto transferEncoding = request.headers.value("Transfer-Encoding");
  // Checked before Content-Length, so chunked framing wins when a request carries both.
  if (transferEncoding && transferEncoding->find("chunked") != std::string::npos) {
    size_t position = consumed;
    for (;;) {
      size_t sizeEnd = buffer.find("\r\n", position);
      // Giving up here loses nothing: the buffer is unchanged, and the next call parses again from
      // the start with more bytes.
      if (sizeEnd == std::string::npos) return std::nullopt;
      std::string_view sizeText(buffer.data() + position, sizeEnd - position);
      // Drops a chunk extension, which follows the size after a semicolon.
      sizeText = sizeText.substr(0, sizeText.find(';'));
      size_t size = 0;
      auto [end, error] = std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size, 16);
      if (error != std::errc()) {
        malformed = true;
        return std::nullopt;
      }
      position = sizeEnd + 2;
      if (size == 0) {
        size_t trailerEnd = buffer.find("\r\n", position);
        if (trailerEnd == std::string::npos) return std::nullopt;
        position = trailerEnd + 2;
        break;
      }
      if (buffer.size() < position + size + 2) return std::nullopt;
      request.body.append(buffer, position, size);
      // Steps over the chunk and the line break behind it. A chunk of size 5 moves the position by
      // 7.
      position += size + 2;
    }
    consumed = position;
  } else if (auto length = request.headers.value("Content-Length")) {
    auto size = parseNumber(trim(*length));
    if (!size) {
      malformed = true;
      return std::nullopt;
    }
    if (buffer.size() < consumed + *size) return std::nullopt;
    request.body = buffer.substr(consumed, *size);
    consumed += *size;
  }
  request.raw = buffer.substr(0, consumed);
  // What remains is the start of the next request, if the client sent several without waiting.
  buffer.erase(0, consumed);
  return request;
}

}  // namespace

// Cuts a full answer down to the one range asked for. With a 10-byte body, bytes=2-5 gives 4
// bytes, bytes=-3 gives bytes 7 to 9, and bytes=8-50 is cut to 8 to 9. A field that cannot be
// parsed, runs backwards or lists several ranges gets the whole answer unchanged.
HTTPTestResponse rangedAnswer(const HTTPTestResponse& whole, std::string_view rangeField) {
  std::string_view text = trim(rangeField);
  if (text.substr(0, 6) != "bytes=") return whole;
  text = trim(text.substr(6));
  size_t dash = text.find('-');
  if (dash == std::string_view::npos || text.find(',') != std::string_view::npos) return whole;
  std::string_view firstText = trim(text.substr(0, dash));
  std::string_view lastText = trim(text.substr(dash + 1));
  const size_t total = whole.body.size();
  size_t first = 0, last = total == 0 ? 0 : total - 1;
  if (firstText.empty()) {  // the last N bytes
    auto suffix = parseNumber(lastText);
    if (!suffix) return whole;
    // A suffix longer than the body means all of it. A suffix of 0 puts the start at the end of
    // the body, which leads to the 416 below.
    first = *suffix >= total ? 0 : total - *suffix;
  } else {
    auto parsedFirst = parseNumber(firstText);
    if (!parsedFirst) return whole;
    first = *parsedFirst;
    if (!lastText.empty()) {
      auto parsedLast = parseNumber(lastText);
      if (!parsedLast || *parsedLast < first) return whole;
      last = std::min(*parsedLast, last);
    }
  }
  HTTPTestResponse answer = whole;
  answer.supportsRanges = false;
  // Has to come before the cut: for bytes=12- on a 10-byte body, last is 9, and last - first would
  // wrap around. An empty body has no valid start, so it ends here too.
  if (first >= total) {
    answer.status = 416;
    answer.body.clear();
    answer.headers.emplace_back("Content-Range", "bytes */" + std::to_string(total));
    return answer;
  }
  answer.status = 206;
  answer.body = whole.body.substr(first, last - first + 1);
  answer.headers.emplace_back("Content-Range",
                              "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(total));
  return answer;
}

// State of one client, owned by serve. Output pieces go out in order, none before its due time,
// and destroying the connection closes its descriptor.
struct HTTPTestServer::Connection {
  int fd = -1;
  std::string input;
  struct Piece {
    double due;
    std::string bytes;
  };
  std::deque<Piece> output;
  bool closeAfterOutput = false;
  bool silent = false;  // an answer that never comes
  bool peerClosed = false;

  ~Connection() {
    if (fd >= 0) close(fd);
  }
  // While this holds, no further request is taken from the input, which keeps answers in the order
  // of their requests. A silent connection stays busy until the peer goes away.
  bool busy() const { return !output.empty() || silent; }
};

HTTPTestServer::HTTPTestServer() {
  listenFd_ = detail::listenOnLoopback(port_);
  wakeFd_ = detail::makeWakeDescriptor();
  // Started last, because serve uses both descriptors from its first pass.
  thread_ = std::thread([this] { serve(); });
}

// The lock is released before joining, since serve needs it to see the flag. The wake ends a poll
// in progress, and the descriptors are closed only when the thread no longer uses them.
HTTPTestServer::~HTTPTestServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  detail::signalWake(wakeFd_);
  thread_.join();
  close(listenFd_);
  close(wakeFd_);
}

std::string HTTPTestServer::url(std::string_view pathAndQuery) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(pathAndQuery);
}

void HTTPTestServer::route(std::string path, HTTPTestResponse response) {
  std::lock_guard lock(mutex_);
  routes_[std::move(path)] = std::move(response);
}

void HTTPTestServer::setHandler(Handler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

std::vector<RecordedHTTPRequest> HTTPTestServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

size_t HTTPTestServer::requestCount() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

// Counts all requests since the server started, so it returns at once if enough have already come.
// False means that the time ran out.
bool HTTPTestServer::waitForRequestCount(size_t count, double timeoutSeconds) const {
  std::unique_lock lock(mutex_);
  return requestArrived_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                                  [&] { return requests_.size() >= count; });
}

size_t HTTPTestServer::acceptedConnectionCount() const {
  std::lock_guard lock(mutex_);
  return accepted_;
}

size_t HTTPTestServer::openConnectionCount() const {
  // serve refreshes this number at the start of each pass, so it can lag briefly behind a
  // connection that has just opened or closed.
  std::lock_guard lock(mutex_);
  return open_;
}

HTTPTestResponse HTTPTestServer::answerFor(const RecordedHTTPRequest& request) {
  HTTPTestResponse response;
  Handler handler;
  bool routed = false;
  {
    std::lock_guard lock(mutex_);
    // Recorded before the answer is made, so a waiting test can wake up before the client has
    // received anything.
    requests_.push_back(request);
    requestArrived_.notify_all();
    auto route = routes_.find(request.path);
    if (route != routes_.end()) {
      // Copied under the lock, so replacing the route later does not affect an answer under way.
      response = route->second;
      routed = true;
    } else {
      handler = handler_;
    }
  }
  if (!routed) {
    if (handler) {
      response = handler(request);  // outside the lock: a handler may ask the server about itself
    } else {
      response.status = 404;
      response.body = "not found";
    }
  }
  if (response.supportsRanges) {
    if (auto range = request.headers.value("Range")) response = rangedAnswer(response, *range);
  }
  return response;
}

void HTTPTestServer::serve() {
  std::vector<std::unique_ptr<Connection>> connections;

  // Turns one request into timed output pieces. The head comes first, then the body in pieces,
  // each wrapped as a chunk if the answer is chunked.
  auto schedule = [&](Connection& connection, const RecordedHTTPRequest& request) {
    HTTPTestResponse response = answerFor(request);
    if (response.neverAnswer) {
      connection.silent = true;
      return;
    }
    // A HEAD answer keeps the Content-Length of the full body but sends none of it.
    const bool headOnly = request.method == "HEAD";
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " +
                       (response.reason.empty() ? reasonFor(response.status) : response.reason) + "\r\n";
    for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
    if (response.chunked) {
      if (!hasHeader(response.headers, "Transfer-Encoding")) head += "Transfer-Encoding: chunked\r\n";
    } else if (!response.omitContentLength && !hasHeader(response.headers, "Content-Length")) {
      head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    }
    // Without a Content-Length the client can tell the end of the body only by the connection
    // closing.
    const bool close = response.closeConnection || response.omitContentLength;
    if (close && !hasHeader(response.headers, "Connection")) head += "Connection: close\r\n";
    head += "\r\n";

    // Due times add up along the answer. With 0.5 s before the head, 0.1 s between pieces and 10
    // bytes in pieces of 4, the head and first piece are due at 0.5, the second at 0.6 and the
    // last 2 bytes at 0.7.
    double due = steadySeconds() + response.delayBeforeHead;
    connection.output.push_back({due, std::move(head)});
    if (!headOnly) {
      const size_t pieceSize = response.pieceSize == 0 ? std::max<size_t>(1, response.body.size()) : response.pieceSize;
      for (size_t offset = 0; offset < response.body.size(); offset += pieceSize) {
        std::string piece = response.body.substr(offset, pieceSize);
        if (response.chunked) {
          char size[32];
          // Chunk sizes are hexadecimal: a piece of 26 bytes is announced as 1a.
          std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
          piece = size + piece + "\r\n";
        }
        if (offset > 0) due += response.delayBetweenPieces;
        connection.output.push_back({due, std::move(piece)});
      }
      if (response.chunked) connection.output.push_back({due, "0\r\n\r\n"});
    }
    connection.closeAfterOutput = close;
  };

  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
      open_ = connections.size();
    }
    const double now = steadySeconds();
    double nextDue = now + 1.0;
    std::vector<pollfd> fds;
    // The first two slots are fixed, so connection i is found at fds[i + 2] below.
    fds.push_back({wakeFd_, POLLIN, 0});
    fds.push_back({listenFd_, POLLIN, 0});
    for (const auto& connection : connections) {
      // A socket at end of stream stays readable, so asking for POLLIN again would make poll
      // return at once on every pass.
      short events = connection->peerClosed ? 0 : POLLIN;
      if (!connection->output.empty()) {
        // Asked for only when a piece is due; otherwise a writable socket would wake the loop all
        // through a delay. A later piece shortens the wait instead.
        if (connection->output.front().due <= now) events |= POLLOUT;
        else nextDue = std::min(nextDue, connection->output.front().due);
      }
      fds.push_back({connection->fd, events, 0});
    }
    // The extra millisecond makes up for the rounding down. A piece due in 0.4 ms would otherwise
    // give a wait of 0 and a busy loop.
    const int waitMs = static_cast<int>(std::max(0.0, nextDue - now) * 1000.0) + 1;
    if (poll(fds.data(), fds.size(), waitMs) < 0 && errno != EINTR) break;
    if (fds[0].revents) detail::drainWake(wakeFd_);
    if (fds[1].revents & POLLIN) {
      for (;;) {
        int client = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0) break;
        auto connection = std::make_unique<Connection>();
        connection->fd = client;
        connections.push_back(std::move(connection));
        std::lock_guard lock(mutex_);
        ++accepted_;
      }
    }
    // Connections accepted in this pass have no slot in fds yet, so the first bound leaves them
    // for the next pass.
    for (size_t i = 0; i + 2 < fds.size() && i < connections.size(); ++i) {
      Connection& connection = *connections[i];
      const short ready = fds[i + 2].revents;
      if (ready & (POLLIN | POLLHUP | POLLERR)) {
        char buffer[65536];
        for (;;) {
          ssize_t got = recv(connection.fd, buffer, sizeof buffer, 0);
          if (got > 0) {
            connection.input.append(buffer, static_cast<size_t>(got));
            continue;
          }
          // Only marks the end of input; requests already received are still answered.
          if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) connection.peerClosed = true;
          break;
        }
      }
      while (!connection.busy()) {
        bool malformed = false;
        auto request = takeRequest(connection.input, malformed);
        if (malformed) {
          connection.output.push_back({steadySeconds(), "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"});
          // After a malformed request there is no telling where the next one starts, so the
          // connection cannot be used further.
          connection.closeAfterOutput = true;
          break;
        }
        if (!request) break;
        schedule(connection, *request);
      }
      // Taken after scheduling, so an answer without a delay can go out in the same pass.
      const double writeTime = steadySeconds();
      while (!connection.output.empty() && connection.output.front().due <= writeTime) {
        std::string& bytes = connection.output.front().bytes;
        ssize_t sent = send(connection.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
          if (errno == EAGAIN || errno == EWOULDBLOCK) break;
          connection.peerClosed = true;
          connection.output.clear();
          break;
        }
        bytes.erase(0, static_cast<size_t>(sent));
        // The socket took only part of the piece. The rest stays at the front for a later pass.
        if (!bytes.empty()) break;
        connection.output.pop_front();
      }
    }
    // Done after the loop, so that indexes and poll slots match while it runs. A peer that has
    // closed its side still gets its queued output first, unless its connection is silent and has
    // nothing to come.
    connections.erase(std::remove_if(connections.begin(), connections.end(),
                                     [](const std::unique_ptr<Connection>& c) {
                                       const bool answered = c->output.empty() && !c->silent;
                                       return (c->peerClosed && (answered || c->silent)) ||
                                              (c->closeAfterOutput && c->output.empty());
                                     }),
                      connections.end());
  }
  // Closes the remaining sockets before the count drops to zero.
  connections.clear();
  std::lock_guard lock(mutex_);
  open_ = 0;
}

}  // namespace testsupport
