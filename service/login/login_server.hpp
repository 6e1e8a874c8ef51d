#pragma once
// The login server on 127.0.0.1: accepts connections on a port of its own, reads request frames
// (a 3-byte start, then the rest the length names) and writes the handler's replies, many
// requests per connection. A frame that is not a request closes its connection.
//
// For tests of retries it can drop the next connections right after their first request, without
// an answer, as a server that fails mid-exchange does. Each connection runs on a thread of its
// own; stopping (or destroying) closes every socket and joins them. Any thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/error.hpp"
#include "service/login/login_request_handler.hpp"

namespace loginservice {

class LoginServer {
 public:
  // The reply to one whole request frame; nothing closes the connection.
  using Responder = std::function<std::optional<Data>(ByteView frame, uint32_t clientAddress, uint16_t clientPort)>;

  explicit LoginServer(std::shared_ptr<LoginRequestHandler> handler);
  // Answers with `responder` (tests use it to send replies a sound server never would).
  explicit LoginServer(Responder responder);
  ~LoginServer();
  LoginServer(const LoginServer&) = delete;
  LoginServer& operator=(const LoginServer&) = delete;

  // Binds 127.0.0.1:port (0: any free port) and starts accepting.
  platform::Status start(uint16_t port);
  void stop();
  uint16_t port() const { return port_; }

  void dropNextConnections(size_t count) { dropsLeft_ = count; }
  size_t connectionCount() const { return connections_; }

 private:
  void acceptLoop();
  void serve(int fd, uint32_t address, uint16_t port, bool drop);
  void forget(int fd);

  Responder responder_;
  int listenFd_ = -1;
  int wakeFd_ = -1;
  uint16_t port_ = 0;
  std::atomic<size_t> dropsLeft_{0};
  std::atomic<size_t> connections_{0};
  std::atomic<bool> stopping_{false};
  std::thread acceptThread_;
  std::mutex mutex_;
  std::vector<int> clientFds_;
  std::vector<std::thread> clientThreads_;
};

}  // namespace loginservice
