#pragma once
// The login server on 127.0.0.1: accepts connections on a port of its own, reads request frames
// (a 3-byte start, then the rest the length names) and writes the handler's replies, many
// requests per connection. A frame that is not a request closes its connection.
//
// For tests of retries it can drop the next connections right after their first request, without
// an answer, as a server that fails mid-exchange does. Connections are read on the bounded
// listener of the service (service/net/connection_server.hpp): a fixed pool of workers answers
// whole frames; a connection that sends no whole frame in time, or idles, is closed; beyond the
// connection caps a connection is closed at once. Stopping (or destroying) closes every socket
// and joins the threads. Any thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/foundation/error.hpp"
#include "service/login/login_request_handler.hpp"
#include "service/net/connection_server.hpp"

namespace loginservice {

class LoginServer {
 public:
  // The reply to one whole request frame; nothing closes the connection.
  using Responder = std::function<std::optional<Data>(ByteView frame, uint32_t clientAddress, uint16_t clientPort)>;

  static servicenet::ConnectionLimits defaultLimits();

  explicit LoginServer(std::shared_ptr<LoginRequestHandler> handler,
                       servicenet::ConnectionLimits limits = defaultLimits());
  // Answers with `responder` (tests use it to send replies a sound server never would).
  explicit LoginServer(Responder responder, servicenet::ConnectionLimits limits = defaultLimits());
  ~LoginServer();
  LoginServer(const LoginServer&) = delete;
  LoginServer& operator=(const LoginServer&) = delete;

  // Binds 127.0.0.1:port (0: any free port) and starts accepting.
  platform::Status start(uint16_t port);
  void stop();
  uint16_t port() const { return port_; }

  void dropNextConnections(size_t count) { dropsLeft_ = count; }
  // Connections accepted so far (those refused at the caps included).
  size_t connectionCount() const { return server_.acceptedCount(); }
  size_t openConnectionCount() const { return server_.openCount(); }

 private:
  bool answer(servicenet::Connection& connection, std::string_view frame);

  Responder responder_;
  servicenet::ConnectionServer server_;
  uint16_t port_ = 0;
  std::atomic<size_t> dropsLeft_{0};
};

}  // namespace loginservice
