/*
 * Cuts each connection's byte stream into request frames and passes them to a responder, whose
 * reply goes back on the same connection. The connection server asks frameOf whether the buffered
 * bytes hold a whole frame yet, and gives each whole one to answer; a responder that returns
 * nothing ends the connection. The constructor that takes a handler only wraps it as a responder,
 * so both kinds of server share one path.
 */
#include "service/login/login_server.hpp"

#include <cerrno>

namespace loginservice {
namespace {

// The prefix gives the count of bytes after the first 3: when it is 97, a buffer of 99 bytes still
// asks for more and one of 100 is complete.
servicenet::Framing frameOf(std::string_view buffered) {
  if (buffered.size() < 3) return servicenet::Framing::needMore();
  const auto rest = loginsdk::readRequestPrefix(
      ByteView(reinterpret_cast<const uint8_t*>(buffered.data()), 3));
  // Not a request: the connection closes without an answer.
  if (!rest) return servicenet::Framing::refuse({});
  if (buffered.size() < 3 + *rest) return servicenet::Framing::needMore();
  return servicenet::Framing::complete(3 + *rest);
}

}  // namespace

servicenet::ConnectionLimits LoginServer::defaultLimits() {
  servicenet::ConnectionLimits limits;
  limits.workers = 4;
  limits.maximumConnections = 256;
  limits.maximumPerAddress = 128;
  // A frame is at most 64 KiB; every open connection may hold one.
  limits.maximumBufferedBytes = size_t{16} << 20;
  limits.requestTimeout = std::chrono::seconds(10);
  // The client keeps its connection between a login and the transfers that follow it.
  limits.idleTimeout = std::chrono::seconds(60);
  limits.writeTimeout = std::chrono::seconds(10);
  return limits;
}

LoginServer::LoginServer(std::shared_ptr<LoginRequestHandler> handler, servicenet::ConnectionLimits limits)
    : LoginServer(
          [handler = std::move(handler)](ByteView frame, uint32_t address, uint16_t port) {
            return handler->handle(frame, address, port);
          },
          limits) {}

// The callback captures this, so the object must stay where it is. The responder is declared
// before server_ and is therefore destroyed after it.
LoginServer::LoginServer(Responder responder, servicenet::ConnectionLimits limits)
    : responder_(std::move(responder)),
      server_(limits, frameOf,
              [this](servicenet::Connection& connection, std::string_view frame) { return answer(connection, frame); }) {}

LoginServer::~LoginServer() { stop(); }

platform::Status LoginServer::start(uint16_t port) {
  std::string error;
  const int bound = server_.bind(port, error);
  if (bound < 0) return platform::Error{"LoginServer", EADDRINUSE, error, platform::Value()};
  port_ = static_cast<uint16_t>(bound);
  server_.start();
  return {};
}

void LoginServer::stop() { server_.stop(); }

bool LoginServer::answer(servicenet::Connection& connection, std::string_view frame) {
  // Only a connection's first request can use up a drop; later requests on it are answered
  // whatever the count.
  if (connection.requestsServed() == 0) {
    size_t drops = dropsLeft_.load();
    // A failed exchange reloads drops, so workers racing for the last one cannot take the count
    // below zero: one drops its connection, the other sees 0 and answers.
    while (drops > 0) {
      if (dropsLeft_.compare_exchange_weak(drops, drops - 1)) return false;
    }
  }
  auto reply = responder_(ByteView(reinterpret_cast<const uint8_t*>(frame.data()), frame.size()), connection.address(),
                          connection.port());
  return reply && connection.send(reply->data(), reply->size());
}

}  // namespace loginservice
