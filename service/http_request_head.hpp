#pragma once
// The request head of the main port's HTTP/1.1, read by the service itself so that its bounds
// hold before anything is buffered: the target (414 beyond it), the head and its header count
// (431), the body as Content-Length announces it (413 beyond the endpoint's limit, 411 for a
// chunked body, which no client of the service sends). Plain functions; any thread.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct HttpLimits {
  size_t maximumTargetBytes = 8192;
  size_t maximumHeadBytes = 32 * 1024;
  size_t maximumHeaderCount = 64;
};

struct HttpRequestHead {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;
  size_t headBytes = 0;      // through the blank line
  size_t contentLength = 0;
  bool keepAlive = true;
  bool expectContinue = false;

  // The first value of the header (names compare without case).
  std::optional<std::string_view> header(std::string_view name) const;
};

// A head that cannot be served: the status and why.
struct HttpRefusal {
  int status = 400;
  std::string reason;
};

struct HttpHeadReading {
  enum class Kind { Incomplete, Head, Refused };
  Kind kind = Kind::Incomplete;
  HttpRequestHead head;
  HttpRefusal refusal;
};

// Reads the head at the start of `buffered`: Incomplete while it may still come whole within
// the limits, Refused as soon as it cannot.
HttpHeadReading readHttpRequestHead(std::string_view buffered, const HttpLimits& limits);

const char* httpReasonPhrase(int status);
