#include "service/http_service.hpp"

#include <httplib.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "service/map_service.hpp"
#include "service/service_log.hpp"

namespace {

int64_t unixSecondsNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

HttpService::HttpService(MapService& service, LogLine log)
    : service_(service), log_(std::move(log)), server_(std::make_unique<httplib::Server>()) {
  // Answers go out whole at once; waiting to coalesce them would add the peer's delayed ACK
  // (tens of milliseconds) to every request on a kept-alive connection.
  server_->set_tcp_nodelay(true);
  // The app keeps its connections for many tile and block requests; closing one every few
  // requests makes its clients reconnect in bursts, and a full listen queue costs a second each.
  server_->set_keep_alive_max_count(1000);
  server_->set_socket_options([this](int socket) {
    httplib::default_socket_options(socket);
    listeningSocket_ = socket;
  });
  server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    const auto started = std::chrono::steady_clock::now();
    respond(request, service_.answer(request.target, unixSecondsNow()), started, response);
  });
  server_->Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
    const auto started = std::chrono::steady_clock::now();
    const std::vector<uint8_t> body(request.body.begin(), request.body.end());
    respond(request, service_.answerPost(request.target, body, request.remote_addr, unixSecondsNow() * 1000), started,
            response);
  });
  // Other methods get the library's 400/405 answers; a handler that throws gets 500 and the
  // server goes on.
  server_->set_exception_handler([this](const httplib::Request& request, httplib::Response& response,
                                        std::exception_ptr) {
    response.status = 500;
    log_(logTimeOfDay() + " 500 0 " + request.method + " " + printableForLog(request.target) + " (handler failed)");
  });
}

HttpService::~HttpService() { stop(); }

void HttpService::respond(const httplib::Request& request, const ServiceAnswer& answer,
                          std::chrono::steady_clock::time_point started, httplib::Response& response) {
  response.status = answer.status;
  if (!answer.error.empty()) response.set_header("X-Service-Error", answer.error);
  response.set_content(reinterpret_cast<const char*>(answer.body.data()), answer.body.size(),
                       answer.contentType.empty() ? "application/octet-stream" : answer.contentType.c_str());
  const double milliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  char head[96];
  std::snprintf(head, sizeof head, "%s %d %zu %.2fms ", logTimeOfDay().c_str(), answer.status, answer.body.size(),
                milliseconds);
  log_(std::string(head) + request.method + " " + printableForLog(request.target) +
       (answer.error.empty() ? "" : " (" + printableForLog(answer.error) + ")"));
}

int HttpService::bind(int port) {
  const int bound = port == 0 ? server_->bind_to_any_port("127.0.0.1")
                              : (server_->bind_to_port("127.0.0.1", port) ? port : -1);
  // The library listens with a queue of 5: clients that connect in a burst (8 benchmark clients,
  // the app's downloads after a pan) would have their connections dropped and retried a second
  // later. Listening again on the same socket only lengthens the queue.
  if (bound >= 0 && listeningSocket_ >= 0) ::listen(listeningSocket_, SOMAXCONN);
  return bound;
}

bool HttpService::serve() {
  serving_ = true;
  // A stop that came first wins; otherwise stop() sees serving_ and waits for the loop to run.
  const bool served = stopRequested_ ? true : server_->listen_after_bind();
  serving_ = false;
  return served;
}

void HttpService::stop() {
  if (!server_) return;
  stopRequested_ = true;
  // The library ignores a stop that comes before its accept loop has started (a signal right
  // after start-up): wait until the loop runs, so this stop is not lost.
  while (serving_ && !server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  server_->stop();
}
