/*
 * Parses the head of an HTTP/1.x request from the bytes received so far and gives the phrases for
 * response statuses. The reader keeps no state between calls: each call starts again at the first
 * byte and yields a refusal with its status, a complete head, or a default reading while the head
 * is still incomplete. Size limits are tested on incomplete input too, so a client cannot make the
 * buffer grow without end by never finishing its head. Header names are compared without regard to
 * case throughout.
 */
#include "service/http_request_head.hpp"

#include <algorithm>
#include <cctype>

namespace {

// std::tolower is undefined for negative values other than EOF, so the bytes pass through unsigned
// char first.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Finds the word anywhere in the text, so a Connection value that lists several options still
// matches.
bool containsIgnoringCase(std::string_view text, std::string_view word) {
  if (word.size() > text.size()) return false;
  for (size_t i = 0; i + word.size() <= text.size(); ++i) {
    if (equalsIgnoringCase(text.substr(i, word.size()), word)) return true;
  }
  return false;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Whether the text is a token in the HTTP grammar, the form of methods and header names. Empty
// text is none, and neither is one with a blank, so "Host :" fails as a header name.
bool isToken(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
  });
}

HttpHeadReading refused(int status, std::string reason) {
  HttpHeadReading reading;
  reading.kind = HttpHeadReading::Kind::Refused;
  reading.refusal = {status, std::move(reason)};
  return reading;
}

}  // namespace

// With repeated headers the first one wins. The view points into this head's own strings and is
// valid only while they are unchanged.
std::optional<std::string_view> HttpRequestHead::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equalsIgnoringCase(key, name)) return std::string_view(value);
  }
  return std::nullopt;
}

HttpHeadReading readHttpRequestHead(std::string_view buffered, const HttpLimits& limits) {
  const size_t lineEnd = buffered.find("\r\n");
  // The request line alone: "METHOD SP target SP HTTP/1.x".
  if (lineEnd == std::string_view::npos) {
    // The extra 32 bytes leave room for the method, the blanks and the version around a target of
    // full length; "GET " and " HTTP/1.1" take 13. The exact target limit is tested once the line
    // is complete.
    if (buffered.size() > limits.maximumTargetBytes + 32) return refused(414, "request target too long");
    return {};
  }
  const std::string_view requestLine = buffered.substr(0, lineEnd);
  const size_t firstBlank = requestLine.find(' ');
  // The version follows the last blank. For "GET /a  HTTP/1.1" the blanks are at 3 and 7, which
  // leaves "/a " as the target, and the loop below trims it. Equal positions mean there is only
  // one blank and so no target.
  const size_t lastBlank = requestLine.rfind(' ');
  if (firstBlank == std::string_view::npos || lastBlank <= firstBlank) return refused(400, "malformed request line");
  const std::string_view method = requestLine.substr(0, firstBlank);
  std::string_view target = requestLine.substr(firstBlank + 1, lastBlank - firstBlank - 1);
  // The analytics SDK's speed probe writes two blanks before the version; blanks around the
  // target delimit it, as the HTTP grammar lets a recipient read them.
  while (!target.empty() && target.back() == ' ') target.remove_suffix(1);
  const std::string_view version = requestLine.substr(lastBlank + 1);
  if (!isToken(method) || target.empty() || target.find(' ') != std::string_view::npos ||
      (version != "HTTP/1.1" && version != "HTTP/1.0")) {
    return refused(400, "malformed request line");
  }
  if (target.size() > limits.maximumTargetBytes) return refused(414, "request target too long");

  // The search starts at the request line's own line end, not after it, so that a request without
  // headers, whose blank line follows at once, is found as complete.
  const size_t headEnd = buffered.find("\r\n\r\n", lineEnd);
  const std::string_view head =
      buffered.substr(0, headEnd == std::string_view::npos ? buffered.size() : headEnd + 2);
  // Counts the request line and each header line, hence the one added to the limit. The closing
  // blank line is left out by the cut above: with a limit of 100, 101 lines pass. An unfinished
  // head is counted as well, so too many headers are refused before the end arrives.
  const size_t lines = static_cast<size_t>(std::count(head.begin(), head.end(), '\n'));
  if (lines > limits.maximumHeaderCount + 1) return refused(431, "too many header fields");
  if (headEnd == std::string_view::npos) {
    if (buffered.size() > limits.maximumHeadBytes) return refused(431, "request head too large");
    return {};
  }
  if (headEnd + 4 > limits.maximumHeadBytes) return refused(431, "request head too large");

  HttpHeadReading reading;
  reading.kind = HttpHeadReading::Kind::Head;
  HttpRequestHead& parsed = reading.head;
  parsed.method = std::string(method);
  parsed.target = std::string(target);
  // Includes the blank line, so the body starts at this offset in the buffer.
  parsed.headBytes = headEnd + 4;
  parsed.keepAlive = version == "HTTP/1.1";
  // The range keeps the line break of the last header, so every line in it ends with one and the
  // search in the loop always succeeds. Without headers it is empty.
  std::string_view rest = buffered.substr(lineEnd + 2, headEnd + 2 - (lineEnd + 2));
  bool lengthSeen = false;
  while (!rest.empty()) {
    const size_t next = rest.find("\r\n");
    const std::string_view line = rest.substr(0, next);
    rest.remove_prefix(next + 2);
    const size_t colon = line.find(':');
    // A line that starts with a blank, the old way to continue a header, also fails here, because
    // its name would not be a token.
    if (colon == std::string_view::npos || !isToken(line.substr(0, colon))) return refused(400, "malformed header field");
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = trimmed(line.substr(colon + 1));
    parsed.headers.emplace_back(std::string(name), std::string(value));
    if (equalsIgnoringCase(name, "Content-Length")) {
      // Digits only, so signs and lists are refused. Eighteen digits always fit in 64 bits, so the
      // conversion below cannot throw.
      if (value.empty() || value.size() > 18 || value.find_first_not_of("0123456789") != std::string_view::npos) {
        return refused(400, "malformed Content-Length");
      }
      const size_t length = std::stoull(std::string(value));
      // Repeating the same length is tolerated; two different ones would leave it unclear where
      // the body ends.
      if (lengthSeen && length != parsed.contentLength) return refused(400, "conflicting Content-Length");
      lengthSeen = true;
      parsed.contentLength = length;
    } else if (equalsIgnoringCase(name, "Transfer-Encoding")) {
      // Refused whatever the coding, since the body's end is known only from Content-Length.
      return refused(411, "only bodies with a Content-Length are read");
    } else if (equalsIgnoringCase(name, "Connection")) {
      // The header overrides the default set from the version: an HTTP/1.0 request with
      // "keep-alive" stays open, an HTTP/1.1 request with "close" does not.
      if (containsIgnoringCase(value, "close")) parsed.keepAlive = false;
      if (containsIgnoringCase(value, "keep-alive")) parsed.keepAlive = true;
    } else if (equalsIgnoringCase(name, "Expect")) {
      if (!equalsIgnoringCase(value, "100-continue")) return refused(417, "unknown expectation");
      parsed.expectContinue = true;
    }
  }
  return reading;
}

// A status missing here still gets a phrase, "Error", so the result is never null.
const char* httpReasonPhrase(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    case 507: return "Insufficient Storage";
    default: return "Error";
  }
}
