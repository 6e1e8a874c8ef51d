#pragma once
// Puts a MapService on HTTP at 127.0.0.1 (never another address) with cpp-httplib. Every request
// is answered on the library's worker threads and logged as one line: time, status, body bytes,
// milliseconds, method, target, and the reason of a refusal. GET is served, and POST for the
// endpoints that take a body (analytics uploads).
//
// start/stop from one thread; the handlers run on the worker threads.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class MapService;
struct ServiceAnswer;
namespace httplib {
class Server;
struct Request;
struct Response;
}

class HttpService {
 public:
  using LogLine = std::function<void(std::string_view line)>;

  HttpService(MapService& service, LogLine log);
  ~HttpService();
  HttpService(const HttpService&) = delete;
  HttpService& operator=(const HttpService&) = delete;

  // Binds 127.0.0.1 at the port (0: any free port); the bound port, or -1 when binding failed.
  int bind(int port);
  // Serves until stop(); false when it could not serve.
  bool serve();
  // From any thread (a signal thread, a test).
  void stop();

 private:
  // Sends the answer and writes its log line.
  void respond(const httplib::Request& request, const ServiceAnswer& answer,
               std::chrono::steady_clock::time_point started, httplib::Response& response);

  MapService& service_;
  LogLine log_;
  std::unique_ptr<httplib::Server> server_;
  int listeningSocket_ = -1;
  std::atomic<bool> serving_{false};
  std::atomic<bool> stopRequested_{false};
};
