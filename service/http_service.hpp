#pragma once
// Puts a MapService on HTTP/1.1 at 127.0.0.1 (never another address). The service reads the
// requests itself (http_request_head.hpp) on a listener that bounds connections, request heads,
// bodies and the time a request may take (service/net/connection_server.hpp), and answers them
// on a fixed pool of workers. Every request is logged as one line: time, status, body bytes,
// milliseconds, method, target, and the reason of a refusal. GET and HEAD are served, and POST
// for the endpoints that take a body; other methods get 405.
//
// bind/serve from one thread; stop from any thread (a signal thread, a test).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "service/http_request_head.hpp"
#include "service/net/connection_server.hpp"

class MapService;
struct ServiceAnswer;

class HttpService {
 public:
  using LogLine = std::function<void(std::string_view line)>;

  // Requests answered on one kept-alive connection before it is closed.
  static constexpr size_t kRequestsPerConnection = 1000;
  // The largest body of a POST to the root path (taxi packets, statistics) and of an analytics
  // upload; every other target takes at most kOtherBodyBytes (and answers 404 or 405).
  static constexpr size_t kUploadBytes = 4 * 1024 * 1024;
  static constexpr size_t kOtherBodyBytes = 64 * 1024;
  static size_t bodyLimit(std::string_view method, std::string_view target);
  static servicenet::ConnectionLimits defaultLimits();

  HttpService(MapService& service, LogLine log, servicenet::ConnectionLimits limits = defaultLimits());
  ~HttpService();
  HttpService(const HttpService&) = delete;
  HttpService& operator=(const HttpService&) = delete;

  // Binds 127.0.0.1 at the port (0: any free port); the bound port, or -1 when binding failed
  // (bindError() then says why, naming the port and who holds it).
  int bind(int port);
  const std::string& bindError() const { return bindError_; }
  // Serves until stop(); false when it could not serve.
  bool serve();
  void stop();

 private:
  servicenet::Framing frame(std::string_view buffered);
  bool answer(servicenet::Connection& connection, std::string_view request);
  std::string refusalResponse(int status, const std::string& reason) const;
  void logRefusal(const HttpRefusal& refusal, std::string_view buffered);

  MapService& service_;
  LogLine log_;
  HttpLimits httpLimits_;
  servicenet::ConnectionServer server_;
  std::string bindError_;
  bool bound_ = false;
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopRequested_ = false;
};
