#pragma once
// Benchmark helper: the map service over the sample city, serving HTTP on a free port of
// 127.0.0.1 from a thread of this process. `port` stays -1 when the data cannot be loaded.
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "service/http_service.hpp"
#include "service/map_service.hpp"

namespace benchsupport {

struct InProcessService {
  std::unique_ptr<MapService> service;
  std::unique_ptr<HttpService> http;
  std::thread thread;
  int port = -1;

  InProcessService() {
    std::string error;
    service = MapService::load(std::string(VURN_SOURCE_DIR) + "/resources/map/", error);
    if (!service) return;
    http = std::make_unique<HttpService>(*service, [](std::string_view) {});
    port = http->bind(0);
    thread = std::thread([this] { http->serve(); });
  }
  InProcessService(const InProcessService&) = delete;
  InProcessService& operator=(const InProcessService&) = delete;
  ~InProcessService() {
    if (http) http->stop();
    if (thread.joinable()) thread.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }
};

// The one service of a benchmark program, started on first use.
inline InProcessService& sharedService() {
  static InProcessService running;
  return running;
}

}  // namespace benchsupport
