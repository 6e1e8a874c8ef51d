/*
 * Provides endpoints with known behaviour for the speed probes. The constructor reserves a
 * loopback port that refuses connections, answer() serves the quick and the slow page, and
 * source() lists all of them as probe targets.
 */
#include "service/analytics_speed_targets.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

}  // namespace

AnalyticsSpeedTargets::AnalyticsSpeedTargets() {
  // Close-on-exec keeps child processes from inheriting the socket and holding the port after this
  // object is gone.
  socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket_ < 0) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port; getsockname() below tells which one it took.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(socket_);
    // Marks the descriptor as closed, so the destructor does not close it a second time.
    socket_ = -1;
    return;
  }
  // Bound and never listening: a connection to the port is refused at once.
  refusingPort_ = ntohs(address.sin_port);
}

AnalyticsSpeedTargets::~AnalyticsSpeedTargets() {
  if (socket_ >= 0) close(socket_);
}

ServiceAnswer AnalyticsSpeedTargets::answer(const ServiceRequest& request) const {
  if (request.path == kQuickPath) return ServiceAnswer::ok("text/plain", bytesOf("quick\n"));
  // Any path but the quick one ends up here, so callers check handlesPath() first.
  int delay = kDefaultSlowMilliseconds;
  if (const std::string* ms = request.value("ms")) {
    const auto parsed = parseDecimal(*ms, 0, kMaxSlowMilliseconds);
    if (!parsed) return ServiceAnswer::badRequest("ms is no number of milliseconds from 0 to 3000");
    delay = static_cast<int>(*parsed);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  return ServiceAnswer::ok("text/plain", bytesOf("slow " + std::to_string(delay) + "\n"));
}

strategy::SpeedMonitorSource AnalyticsSpeedTargets::source(const std::string& baseAddress) const {
  strategy::SpeedMonitorSource source;
  if (!baseAddress.empty()) {
    source.domainList.push_back(baseAddress + kQuickPath);
    // The paths have no leading slash, so baseAddress must end with one.
    source.domainList.push_back(baseAddress + kSlowPath + "?ms=" + std::to_string(kDefaultSlowMilliseconds));
  }
  if (refusingPort_ > 0) {
    strategy::IpSource refusing;
    refusing.ip = "127.0.0.1";
    refusing.port = refusingPort_;
    source.ipList.push_back(refusing);
  }
  return source;
}
