/*
 * Serves offline packages over HTTP by plugging two callbacks into a connection server. frame()
 * decides from the buffered bytes whether a request head is complete, and answer() then parses it,
 * asks answerPackage() for the result, sends head and body and logs one line. The configured
 * faults can slow a body down or cut it short, on purpose. The return value of answer() decides
 * whether the connection stays open for another request. stopping_ is the state shared between
 * stop() and workers in a paced send.
 */
#include "service/package_http_server.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <algorithm>
#include <cctype>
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

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads b for as long as a lasts. The casts
  // matter too: tolower is undefined for negative char values.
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

servicenet::ConnectionLimits PackageHttpServer::defaultLimits() {
  servicenet::ConnectionLimits limits;
  // Workers mostly wait for clients to take package bytes; a few more than the main port's.
  limits.workers = 16;
  limits.maximumConnections = 256;
  limits.maximumPerAddress = 128;
  // 16 MiB.
  limits.maximumBufferedBytes = size_t{16} << 20;
  limits.requestTimeout = std::chrono::seconds(10);
  limits.idleTimeout = std::chrono::milliseconds(kIdleMilliseconds);
  limits.writeTimeout = std::chrono::seconds(10);
  return limits;
}

// The store is held by reference and must outlive the server. Both callbacks capture this, so the
// object must stay at its address, which is why the class cannot be copied.
PackageHttpServer::PackageHttpServer(const OfflinePackageStore& store, PackageFaults faults, LogLine log,
                                     servicenet::ConnectionLimits limits)
    : store_(store),
      faults_(faults),
      log_(std::move(log)),
      server_(
          limits, [this](std::string_view buffered) { return frame(buffered); },
          [this](servicenet::Connection& connection, std::string_view head) { return answer(connection, head); },
          {"HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
           "HTTP/1.1 408 Request Timeout\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"}) {}

// Stops while all members still exist: stopping_ is declared after server_ and is destroyed before
// it, yet a paced send reads it.
PackageHttpServer::~PackageHttpServer() { stop(); }

int PackageHttpServer::bind(int port) { return server_.bind(port, bindError_); }

void PackageHttpServer::start() { server_.start(); }

void PackageHttpServer::stop() {
  // Set before the server is stopped, so that a worker in a paced send gives up at its next step
  // instead of finishing the body.
  stopping_.store(true);
  server_.stop();
}

// The mapped bytes as the client takes them; or, when a pace is set, a tenth of a second's worth
// at a time (holding the worker: a pace is for scripted sessions only); a stop ends the pacing.
bool PackageHttpServer::sendBody(servicenet::Connection& connection, const uint8_t* bytes, size_t count) {
  const auto* text = reinterpret_cast<const char*>(bytes);
  if (faults_.bytesPerSecond <= 0) return connection.sendLasting(std::string_view(text, count));
  // A pace of 50000 bytes per second gives steps of 5000. Below 10 the division gives 0, which
  // would loop forever, so the step is at least one byte.
  const size_t step = std::max<size_t>(1, static_cast<size_t>(faults_.bytesPerSecond / 10));
  for (size_t sent = 0; sent < count; sent += step) {
    if (stopping_.load()) return false;
    if (!connection.sendLasting(std::string_view(text + sent, std::min(step, count - sent))) || !connection.flush()) {
      return false;
    }
    // No pause after the last step: 12000 bytes in steps of 5000 go out as 5000, 5000 and 2000
    // with two pauses.
    if (sent + step < count) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

servicenet::Framing PackageHttpServer::frame(std::string_view buffered) const {
  const size_t end = buffered.find("\r\n\r\n");
  // The limit includes the closing blank line. While that line is absent, up to 16384 bytes may
  // wait for more; one byte beyond is refused, so a client cannot grow the buffer by never ending
  // its head.
  if (end == std::string_view::npos ? buffered.size() > kMaximumHeadBytes : end + 4 > kMaximumHeadBytes) {
    return servicenet::Framing::refuse(
        "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  }
  if (end == std::string_view::npos) return servicenet::Framing::needMore();
  // Only the head is taken; whatever follows it stays for the next request.
  return servicenet::Framing::complete(end + 4);
}

// Reads the header lines first and the request line last, so a malformed request may still carry a
// range, which the log then shows. When a header is repeated, the last Range wins.
PackageHttpServer::RequestHead PackageHttpServer::parseRequestHead(std::string_view head) {
  RequestHead parsed;
  const size_t lineEnd = head.find("\r\n");
  // With no line break, lineEnd is npos and substr takes the whole head as the request line.
  const std::string_view requestLine = head.substr(0, lineEnd);
  std::string_view rest = lineEnd == std::string_view::npos ? std::string_view() : head.substr(lineEnd + 2);
  while (!rest.empty()) {
    const size_t next = rest.find("\r\n");
    const std::string_view line = rest.substr(0, next);
    rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 2);
    const size_t colon = line.find(':');
    // A line without a colon is ignored rather than failing the request.
    if (colon == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = line.substr(colon + 1);
    // One blank after the colon is dropped: " bytes= 0-99" is kept as "bytes= 0-99".
    if (equalsIgnoringCase(name, "Range")) {
      // Keep the blanks after "=": they are the app's way of writing the header.
      parsed.range = std::string(value.starts_with(' ') ? value.substr(1) : value);
    }
    if (equalsIgnoringCase(name, "Connection") && equalsIgnoringCase(trimmed(value), "close")) parsed.keepAlive = false;
  }
  const size_t firstBlank = requestLine.find(' ');
  const size_t secondBlank = requestLine.rfind(' ');
  // Needs two separate blanks. "GET /a.zip" has one, so both searches find the same place and the
  // request is malformed; its connection is closed after the answer.
  if (firstBlank == std::string_view::npos || secondBlank <= firstBlank) {
    parsed.keepAlive = false;
    return parsed;
  }
  parsed.wellFormed = true;
  parsed.method = std::string(requestLine.substr(0, firstBlank));
  parsed.target = std::string(requestLine.substr(firstBlank + 1, secondBlank - firstBlank - 1));
  // An HTTP/1.0 client gets its connection closed even if it asked to keep it.
  if (requestLine.substr(secondBlank + 1) == "HTTP/1.0") parsed.keepAlive = false;
  std::string_view path = parsed.target;
  // From "/a/b.zip?x=1" the path becomes "a/b.zip", while target keeps the full text for the log.
  if (const size_t query = path.find('?'); query != std::string_view::npos) path = path.substr(0, query);
  if (path.starts_with('/')) path.remove_prefix(1);
  parsed.path = std::string(path);
  return parsed;
}

bool PackageHttpServer::answer(servicenet::Connection& connection, std::string_view headText) {
  // Without its closing blank line.
  const RequestHead head = parseRequestHead(headText.substr(0, headText.size() - 4));
  bool keepAlive = head.keepAlive;
  PackageAnswer result;
  if (!head.wellFormed) {
    result = {400, {}, {}, "malformed request line"};
  } else if (head.method != "GET") {
    result = {405, {}, {}, "only GET is served"};
    // frame() does not count a request body, so the body of a POST would be read as the next
    // request if the connection stayed open.
    keepAlive = false;
  } else {
    result = answerPackage(store_, head.path, head.range, faults_);
  }
  const std::string& target = head.target;
  const std::optional<std::string>& range = head.range;

  std::string response = "HTTP/1.1 " + std::to_string(result.status) + " " + reasonOf(result.status) + "\r\n";
  response += result.status < 300 ? "Content-Type: application/zip\r\n" : "Content-Type: text/plain\r\n";
  response += "Accept-Ranges: bytes\r\n";
  // The full size, even when the body is cut short below, so the client can tell that bytes are
  // missing.
  response += "Content-Length: " + std::to_string(result.body.size()) + "\r\n";
  if (!result.contentRange.empty()) response += "Content-Range: " + result.contentRange + "\r\n";
  if (!result.error.empty()) response += "X-Service-Error: " + result.error + "\r\n";
  response += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";

  size_t bodyBytes = result.body.size();
  bool broken = false;
  // A negative value turns the cut off, and one at or above the body size has no effect. With 300
  // set and a body of 1000, the head promises 1000, 300 are sent and the connection closes. Zero
  // drops the whole body of a non-empty answer.
  if (faults_.dropAfterBytes >= 0 && static_cast<uint64_t>(faults_.dropAfterBytes) < bodyBytes) {
    bodyBytes = static_cast<size_t>(faults_.dropAfterBytes);
    broken = true;
  }
  // The body is not tried when the head could not be sent; the request is logged either way.
  bool sent = connection.send(response) && sendBody(connection, result.body.data(), bodyBytes);

  char logHead[96];
  // Only the short fields go through the fixed buffer; text of unknown length is appended as
  // strings. The size logged is the full body, and a cut is noted separately.
  std::snprintf(logHead, sizeof logHead, "%s %d %zu ", logTimeOfDay().c_str(), result.status, result.body.size());
  log_(std::string(logHead) + (head.wellFormed ? printableForLog(head.method) : std::string("?")) + " " + printableForLog(target) + (range ? " range " + printableForLog(*range) : "") +
       (broken ? " (broken off after " + std::to_string(bodyBytes) + " bytes)" : "") +
       (result.error.empty() ? "" : " (" + printableForLog(result.error) + ")"));
  // A cut body must end the connection, or the client would take the next answer for the rest of
  // it.
  return sent && keepAlive && !broken;
}
