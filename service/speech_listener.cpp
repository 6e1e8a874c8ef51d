/*
 * Frames and answers HTTP POST requests on behalf of a SpeechService. The connection server shows
 * its buffered bytes to frame(), which asks for more, refuses, or gives the length of a whole
 * request; that request then goes to answer(). Both parse with readSpeechRequest(), so they agree
 * on where the body starts and ends. answer() hands target, body and clock time to the service and
 * sends its reply back as JSON.
 */
#include "service/speech_listener.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <optional>

#include "platform/foundation/json.hpp"
#include "service/http_request_head.hpp"
#include "service/service_request.hpp"
#include "service/speech_service.hpp"

namespace {

// The service compares this with times sent by clients, so it has to be the system clock's time
// since the epoch and not a steady clock.
double wallSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// On a kept connection the Content-Length is what tells the client where this reply ends and the
// next begins.
std::string speechReply(int status, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " " + httpReasonPhrase(status) +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The value of a header field in a request head, case-insensitively by name.
std::optional<std::string_view> headerValue(std::string_view head, std::string_view name) {
  // Starting at the first line break skips the request line. The head passed in ends with a line
  // break, so after the last field line + 2 equals head.size() and the loop stops.
  size_t line = head.find("\r\n");
  while (line != std::string_view::npos && line + 2 < head.size()) {
    const size_t start = line + 2;
    const size_t end = head.find("\r\n", start);
    const std::string_view field = head.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    const size_t colon = field.find(':');
    // The colon's position is compared first: it rejects longer names that merely begin alike, and
    // it guarantees that std::equal has name.size() characters to read in the field.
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

// What the bytes received so far make of a request: not yet whole, refused (with the status), or
// a whole request of `length` bytes whose body follows its head.
struct SpeechRequestReading {
  enum class Kind { Incomplete, Refused, Whole };
  Kind kind = Kind::Incomplete;
  int status = 0;
  std::string_view target;
  size_t bodyOffset = 0;
  size_t bodyLength = 0;
  size_t length() const { return bodyOffset + bodyLength; }
};

SpeechRequestReading readSpeechRequest(std::string_view buffered) {
  SpeechRequestReading reading;
  const size_t headEnd = buffered.find("\r\n\r\n");
  // Without a blank line the request is incomplete until the buffer passes the limit: 16384 bytes
  // still wait, 16385 are refused. A head that is complete but longer than the limit is refused as
  // well.
  if (headEnd == std::string_view::npos || headEnd > SpeechListener::kMaximumHeaderBytes) {
    if (headEnd != std::string_view::npos || buffered.size() > SpeechListener::kMaximumHeaderBytes) {
      reading.kind = SpeechRequestReading::Kind::Refused;
      reading.status = 400;
    }
    return reading;
  }
  // The head keeps the line break of its last line, so the search for the end of the request line
  // succeeds even when there are no header fields.
  const std::string_view head = buffered.substr(0, headEnd + 2);
  const std::string_view requestLine = head.substr(0, head.find("\r\n"));
  const size_t firstSpace = requestLine.find(' ');
  const size_t lastSpace = requestLine.rfind(' ');
  // The target lies between the first and the last space. In "POST /x HTTP/1.1" these are at 4 and
  // 7, which leaves the two characters "/x".
  if (firstSpace == std::string_view::npos || lastSpace <= firstSpace || requestLine.substr(0, firstSpace) != "POST" ||
      !requestLine.substr(lastSpace + 1).starts_with("HTTP/1.")) {
    reading.kind = SpeechRequestReading::Kind::Refused;
    reading.status = 400;
    return reading;
  }
  const auto lengthText = headerValue(head, "Content-Length");
  // A request without the field has an empty body. A value that does not parse within 0 to 128 +
  // 40960 = 41088 is refused with 413, before any of the body is waited for.
  const auto length = lengthText ? parseDecimal(*lengthText, 0, static_cast<int64_t>(SpeechListener::kMaximumBodyBytes))
                                 : std::optional<int64_t>(0);
  if (!length) {
    reading.kind = SpeechRequestReading::Kind::Refused;
    reading.status = 413;
    return reading;
  }
  reading.target = requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1);
  // The 4 steps over the blank line. With headEnd at 100 and a body of 20 bytes, the body starts
  // at 104 and length() is 124.
  reading.bodyOffset = headEnd + 4;
  reading.bodyLength = static_cast<size_t>(*length);
  // The buffer may hold more than this request, since the next one can already have arrived on the
  // same connection; length() marks where this one stops.
  if (buffered.size() >= reading.length()) reading.kind = SpeechRequestReading::Kind::Whole;
  return reading;
}

}  // namespace

servicenet::ConnectionLimits SpeechListener::defaultLimits() {
  // Answers are decoded and matched at once, and idle connections hold no worker: 4 workers.
  // Every client is on this machine, so the cap per address is the port's own.
  return {.workers = 4,
          .maximumConnections = kMaximumConnections,
          .maximumPerAddress = kMaximumConnections,
          .maximumBufferedBytes = size_t{8} << 20,
          .requestTimeout = std::chrono::seconds(10),
          .idleTimeout = std::chrono::seconds(30),
          .writeTimeout = std::chrono::seconds(10)};
}

// The callbacks capture this, so the object must stay at one address, which the deleted copy
// operations ensure. The last argument holds ready-made replies with status 503 and 408.
SpeechListener::SpeechListener(SpeechService& service, LogLine log, servicenet::ConnectionLimits limits)
    : service_(service),
      log_(std::move(log)),
      server_(
          limits, [this](std::string_view buffered) { return frame(buffered); },
          [this](servicenet::Connection& connection, std::string_view request) { return answer(connection, request); },
          {speechReply(503, R"({"ret":-1})"), speechReply(408, R"({"ret":-1})")}) {}

// Stopping comes before any member is destroyed, because the server's callbacks use service_ and
// log_.
SpeechListener::~SpeechListener() { stop(); }

int SpeechListener::bind(int port) { return server_.bind(port, bindError_); }

void SpeechListener::start() { server_.start(); }

void SpeechListener::stop() { server_.stop(); }

servicenet::Framing SpeechListener::frame(std::string_view buffered) const {
  const SpeechRequestReading reading = readSpeechRequest(buffered);
  switch (reading.kind) {
    case SpeechRequestReading::Kind::Incomplete: return servicenet::Framing::needMore();
    case SpeechRequestReading::Kind::Refused: return servicenet::Framing::refuse(speechReply(reading.status, R"({"ret":-1})"));
    case SpeechRequestReading::Kind::Whole: break;
  }
  return servicenet::Framing::complete(reading.length());
}

bool SpeechListener::answer(servicenet::Connection& connection, std::string_view request) {
  const SpeechRequestReading reading = readSpeechRequest(request);
  if (reading.kind != SpeechRequestReading::Kind::Whole) return false;  // the framer let through only whole requests
  const platform::ByteView body(reinterpret_cast<const uint8_t*>(request.data() + reading.bodyOffset), reading.bodyLength);
  const std::string target(reading.target);
  const SpeechService::Reply reply = service_.answer(target, body, wallSeconds());
  const auto json = platform::writeJSON(reply.json);
  if (log_) {
    // The path only: the query carries the session's token and the user's words.
    log_("speech " + std::to_string(reply.status) + " " + std::to_string(reading.bodyLength) + " POST " +
         target.substr(0, target.find('?')));
  }
  // If the reply's JSON cannot be written, the service's status is still sent, with a plain
  // failure as the body.
  return connection.send(speechReply(reply.status, json.ok() ? json.value() : R"({"ret":-1})"));
}
