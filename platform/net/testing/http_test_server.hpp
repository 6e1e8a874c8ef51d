#pragma once
// A small HTTP/1.1 server for tests, on 127.0.0.1 at a free port, run by one thread of its own.
// It records every request byte for byte (head and body exactly as they arrived) and answers with
// what a route or handler says: any status and header fields, a body sent whole, in timed pieces
// or chunked, ranges of it, delays before the head or between pieces, or no answer at all.
// Connections are kept alive between requests unless the answer closes them.
//
// Bounded: it serves only what clients send, and stops (closing every socket and joining its
// thread) when destroyed. Thread-safety: every method from any thread.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/net/http_headers.hpp"

namespace testsupport {

struct RecordedHTTPRequest {
  std::string raw;     // the head and the body exactly as received
  std::string method;
  std::string target;  // "/path?query"
  std::string path;    // without the query
  std::string version;
  platform::HTTPHeaders headers;  // in the order received, names as written
  std::string body;    // de-chunked when sent chunked
};

struct HTTPTestResponse {
  int status = 200;
  std::string reason;  // empty: the usual phrase for the status
  std::vector<std::pair<std::string, std::string>> headers;  // sent as given, in order
  std::string body;

  bool chunked = false;        // Transfer-Encoding: chunked, in pieces of pieceSize
  size_t pieceSize = 0;        // 0: the body in one piece
  double delayBeforeHead = 0;  // seconds
  double delayBetweenPieces = 0;
  bool supportsRanges = false;  // answer a Range request with 206 (or 416) from `body`
  bool closeConnection = false;   // close after this answer ("Connection: close")
  bool omitContentLength = false; // a body delimited by closing the connection
  bool neverAnswer = false;       // read the request, then stay silent
};

class HTTPTestServer {
 public:
  using Handler = std::function<HTTPTestResponse(const RecordedHTTPRequest&)>;

  HTTPTestServer();
  ~HTTPTestServer();
  HTTPTestServer(const HTTPTestServer&) = delete;
  HTTPTestServer& operator=(const HTTPTestServer&) = delete;

  uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `pathAndQuery`.
  std::string url(std::string_view pathAndQuery = "/") const;

  // The answer for one path (query ignored); other paths go to the handler, else 404.
  void route(std::string path, HTTPTestResponse response);
  void setHandler(Handler handler);

  std::vector<RecordedHTTPRequest> requests() const;
  size_t requestCount() const;
  bool waitForRequestCount(size_t count, double timeoutSeconds) const;
  // Client connections accepted so far, and those open now.
  size_t acceptedConnectionCount() const;
  size_t openConnectionCount() const;

 private:
  struct Connection;
  void serve();
  HTTPTestResponse answerFor(const RecordedHTTPRequest& request);

  int listenFd_ = -1;
  int wakeFd_ = -1;
  uint16_t port_ = 0;
  mutable std::mutex mutex_;
  mutable std::condition_variable requestArrived_;
  std::map<std::string, HTTPTestResponse> routes_;
  Handler handler_;
  std::vector<RecordedHTTPRequest> requests_;
  size_t accepted_ = 0;
  size_t open_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

// Builds the answer to a Range request from a whole body: 206 with Content-Range, 416 when the
// range lies outside, or the whole body when the field is no single byte range.
HTTPTestResponse rangedAnswer(const HTTPTestResponse& whole, std::string_view rangeField);

}  // namespace testsupport
