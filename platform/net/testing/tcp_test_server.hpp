#pragma once
// A raw TCP server for tests, on 127.0.0.1 at a free port: it echoes what it receives, or plays a
// script against each client (expect so many bytes, send bytes in timed fragments, pause, close).
// Clients are served one after another by one thread of its own; everything received is
// recorded per connection. Destroying it closes every socket and joins the thread.
// Thread-safety: every method from any thread.
#include <condition_variable>
#include <memory>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct TCPScriptStep {
  enum class Kind { Expect, Send, Pause, Close };
  Kind kind = Kind::Expect;
  size_t length = 0;          // Expect: bytes to read before going on
  std::string bytes;          // Send: what to send
  size_t fragmentSize = 0;    // Send: 0 sends in one write
  double fragmentDelay = 0;   // Send: seconds between fragments
  double seconds = 0;         // Pause

  static TCPScriptStep expect(size_t length) { return {Kind::Expect, length, {}, 0, 0, 0}; }
  static TCPScriptStep send(std::string bytes, size_t fragmentSize = 0, double fragmentDelay = 0) {
    return {Kind::Send, 0, std::move(bytes), fragmentSize, fragmentDelay, 0};
  }
  static TCPScriptStep pause(double seconds) { return {Kind::Pause, 0, {}, 0, 0, seconds}; }
  static TCPScriptStep close() { return {Kind::Close, 0, {}, 0, 0, 0}; }
};

class TCPTestServer {
 public:
  // Echoes every byte back, split into fragments of `fragmentSize` (0: as received) sent
  // `fragmentDelay` seconds apart.
  static std::unique_ptr<TCPTestServer> echo(size_t fragmentSize = 0, double fragmentDelay = 0);
  // Plays `script` against each client; after its last step the server reads until the client
  // closes.
  explicit TCPTestServer(std::vector<TCPScriptStep> script);
  ~TCPTestServer();
  TCPTestServer(const TCPTestServer&) = delete;
  TCPTestServer& operator=(const TCPTestServer&) = delete;

  uint16_t port() const { return port_; }
  // The bytes each client sent, in the order the clients came.
  std::vector<std::string> received() const;
  size_t connectionCount() const;
  bool waitForConnectionCount(size_t count, double timeoutSeconds) const;
  // True once every accepted client has been served to its end (closed by one side).
  bool waitUntilClientsDone(size_t count, double timeoutSeconds) const;

 private:
  TCPTestServer(bool echo, size_t fragmentSize, double fragmentDelay);
  void serve();
  void serveClient(int fd, size_t index);
  bool waitReadable(int fd, double deadline);
  bool sleepUnlessStopped(double seconds);
  bool sendAll(int fd, const std::string& bytes, size_t fragmentSize, double fragmentDelay);

  bool echo_ = false;
  size_t fragmentSize_ = 0;
  double fragmentDelay_ = 0;
  std::vector<TCPScriptStep> script_;
  int listenFd_ = -1;
  int wakeFd_ = -1;
  uint16_t port_ = 0;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> received_;
  size_t finished_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace testsupport
