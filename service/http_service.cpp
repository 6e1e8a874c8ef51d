/*
 * Turns raw request bytes into an answer and a log line. The connection server hands its buffer to
 * frame(), which asks for more, refuses, or names the length of one whole request. answer() gets
 * that slice, parses the head again, since nothing is kept between the two, and sends what
 * MapService returns. bind() has to succeed before serve(), which blocks until stop() sets a flag
 * under the mutex.
 */
#include "service/http_service.hpp"

#include <algorithm>
#include <cstdio>
#include <thread>

#include "service/map_service.hpp"
#include "service/service_log.hpp"

namespace {

int64_t unixMillisecondsNow() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Leaves the bare path: "//analytics/upload?v=1" loses the query, then both slashes, and becomes
// "analytics/upload". Without a question mark find() gives npos and substr() keeps the whole
// target.
std::string_view pathOf(std::string_view target) {
  target = target.substr(0, target.find('?'));
  while (target.starts_with('/')) target.remove_prefix(1);
  return target;
}

std::string simpleResponse(int status, std::string_view reason) {
  std::string response = "HTTP/1.1 " + std::to_string(status) + " " + httpReasonPhrase(status) + "\r\n";
  if (!reason.empty()) response += "X-Service-Error: " + std::string(reason) + "\r\n";
  response += "Content-Length: 0\r\nConnection: close\r\n\r\n";
  return response;
}

}  // namespace

// A POST to "/?s=2" has an empty path and may carry 4 MiB; a POST to an unlisted path, or another
// method, stops at 64 KiB. frame() asks before the body has arrived, so only method and target can
// decide.
size_t HttpService::bodyLimit(std::string_view method, std::string_view target) {
  if (method != "POST") return kOtherBodyBytes;
  const std::string_view path = pathOf(target);
  return path.empty() || path == "analytics/upload" || OpenApiService::acceptsUploads(path) ? kUploadBytes : kOtherBodyBytes;
}

// hardware_concurrency() may return 0 when the count is unknown; the floor of 4 covers that too.
servicenet::ConnectionLimits HttpService::defaultLimits() {
  servicenet::ConnectionLimits limits;
  // The answers are computed, not waited for: one worker per core is enough.
  limits.workers = std::max(4u, std::thread::hardware_concurrency());
  limits.maximumConnections = 1024;
  limits.maximumPerAddress = 512;
  limits.maximumBufferedBytes = size_t{64} << 20;
  limits.requestTimeout = std::chrono::seconds(10);
  limits.idleTimeout = std::chrono::seconds(5);
  limits.writeTimeout = std::chrono::seconds(10);
  return limits;
}

HttpService::HttpService(MapService& service, LogLine log, servicenet::ConnectionLimits limits)
    : service_(service),
      log_(std::move(log)),
      server_(
          limits, [this](std::string_view buffered) { return frame(buffered); },
          [this](servicenet::Connection& connection, std::string_view request) { return answer(connection, request); },
          {simpleResponse(503, "too many connections"), simpleResponse(408, "request not complete in time")}) {}

HttpService::~HttpService() { stop(); }

int HttpService::bind(int port) {
  const int bound = server_.bind(port, bindError_);
  bound_ = bound >= 0;
  return bound;
}

// The predicate also covers a stop() that comes between start() and the wait: the flag is already
// true, so the missed notification does no harm. Nothing resets the flag.
bool HttpService::serve() {
  if (!bound_) return false;
  server_.start();
  std::unique_lock lock(mutex_);
  stopped_.wait(lock, [this] { return stopRequested_; });
  return true;
}

// The flag changes under the mutex so that a serve() about to wait cannot miss it. The destructor
// comes through here again after an explicit stop().
void HttpService::stop() {
  {
    std::lock_guard lock(mutex_);
    stopRequested_ = true;
  }
  stopped_.notify_all();
  server_.stop();
}

std::string HttpService::refusalResponse(int status, const std::string& reason) const {
  return simpleResponse(status, reason);
}

void HttpService::logRefusal(const HttpRefusal& refusal, std::string_view buffered) {
  // Without a line end find() gives npos, so min() picks 200 and substr() cuts to what is there; a
  // huge target cannot flood the log.
  const std::string_view requestLine = buffered.substr(0, std::min<size_t>(buffered.find("\r\n"), 200));
  log_(logTimeOfDay() + " " + std::to_string(refusal.status) + " 0 " + printableForLog(withoutSecrets(requestLine)) +
       " (" + refusal.reason + ")");
}

servicenet::Framing HttpService::frame(std::string_view buffered) {
  const HttpHeadReading reading = readHttpRequestHead(buffered, httpLimits_);
  switch (reading.kind) {
    case HttpHeadReading::Kind::Incomplete: return servicenet::Framing::needMore();
    case HttpHeadReading::Kind::Refused:
      logRefusal(reading.refusal, buffered);
      return servicenet::Framing::refuse(refusalResponse(reading.refusal.status, reading.refusal.reason));
    case HttpHeadReading::Kind::Head: break;
  }
  const HttpRequestHead& head = reading.head;
  // The body's size is checked before a byte of it is kept.
  if (head.contentLength > bodyLimit(head.method, head.target)) {
    const HttpRefusal refusal{413, "body larger than " + std::to_string(bodyLimit(head.method, head.target)) + " bytes"};
    logRefusal(refusal, buffered);
    return servicenet::Framing::refuse(refusalResponse(refusal.status, refusal.reason));
  }
  // contentLength is within bodyLimit() by now, so the sum cannot overflow, and 100 Continue
  // invites only a body of permitted size. A 200-byte head announcing 1000 bytes is complete at
  // 1200; bytes past that are not part of this request.
  if (buffered.size() < head.headBytes + head.contentLength) {
    return servicenet::Framing::needMore(head.expectContinue ? "HTTP/1.1 100 Continue\r\n\r\n" : "");
  }
  return servicenet::Framing::complete(head.headBytes + head.contentLength);
}

bool HttpService::answer(servicenet::Connection& connection, std::string_view request) {
  const auto started = std::chrono::steady_clock::now();
  const HttpHeadReading reading = readHttpRequestHead(request, httpLimits_);
  if (reading.kind != HttpHeadReading::Kind::Head) return false;  // the framer let through only whole heads
  const HttpRequestHead& head = reading.head;
  const std::string_view body = request.substr(head.headBytes);

  ServiceAnswer result;
  std::string allow;
  try {
    if (head.method == "GET" || head.method == "HEAD") {
      result = service_.answer(head.target, unixMillisecondsNow() / 1000);
    } else if (head.method == "POST") {
      const std::vector<uint8_t> bytes(body.begin(), body.end());
      result = service_.answerPost(head.target, bytes, connection.addressText(), unixMillisecondsNow());
    } else {
      result = ServiceAnswer{405, {}, {}, "only GET, HEAD and POST are served"};
      allow = "GET, HEAD, POST";
    }
  } catch (const std::exception&) {
    // A throwing handler still yields a whole response and a log line; the exception's text goes
    // into neither.
    result = ServiceAnswer{500, {}, {}, "handler failed"};
  }
  // The 1 counts the request in hand: when requestsServed() gives 999, the sum of 1000 is not
  // below the limit and the connection closes.
  const bool keepAlive = head.keepAlive && connection.requestsServed() + 1 < kRequestsPerConnection;

  std::string response = "HTTP/1.1 " + std::to_string(result.status) + " " + httpReasonPhrase(result.status) + "\r\n";
  response += "Content-Type: " + (result.contentType.empty() ? std::string("application/octet-stream") : result.contentType) + "\r\n";
  response += "Content-Length: " + std::to_string(result.body.size()) + "\r\n";
  if (!result.error.empty()) response += "X-Service-Error: " + printableForLog(result.error) + "\r\n";
  if (!result.contentEncoding.empty()) response += "Content-Encoding: " + printableForLog(result.contentEncoding) + "\r\n";
  if (!result.location.empty()) response += "Location: " + printableForLog(result.location) + "\r\n";
  if (!allow.empty()) response += "Allow: " + allow + "\r\n";
  response += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  // A HEAD answer keeps the Content-Length of the body it leaves out.
  if (head.method != "HEAD") response.append(reinterpret_cast<const char*>(result.body.data()), result.body.size());

  // The line is written before the answer goes out: whoever has the answer finds it in the log.
  const double milliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  char line[96];
  // Only short fields go through the fixed buffer; method and target are appended as strings, so a
  // long target is not cut.
  std::snprintf(line, sizeof line, "%s %d %zu %.2fms ", logTimeOfDay().c_str(), result.status, result.body.size(),
                milliseconds);
  log_(std::string(line) + printableForLog(head.method) + " " + printableForLog(withoutSecrets(head.target)) +
       (result.error.empty() ? "" : " (" + printableForLog(result.error) + ")"));
  // send() stands first so that the answer goes out even when the connection is to close.
  return connection.send(response) && keepAlive;
}
