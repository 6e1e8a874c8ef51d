#pragma once
// A plain HTTP server for comparison: one thread a connection, blocking reads and writes, every
// request answered from a table of whole answers by its path (404 for any other). It serves the
// same bytes the service would, with none of the service's bounds, so the service's workers can
// be measured against the simplest server on the same machine in the same run.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace benchsupport {

class PlainAnswerServer {
 public:
  // Answers: path (with query) → the whole HTTP answer, head and body.
  explicit PlainAnswerServer(std::unordered_map<std::string, std::string> answers);
  ~PlainAnswerServer();
  PlainAnswerServer(const PlainAnswerServer&) = delete;
  PlainAnswerServer& operator=(const PlainAnswerServer&) = delete;

  // The port on 127.0.0.1, or -1 when none could be bound.
  int port() const { return port_; }

 private:
  void acceptLoop();
  void serve(int fd);
  // Reads one request head from the connection and sends its answer; false when it closed.
  bool answerOne(int fd, std::string& buffer) const;

  std::unordered_map<std::string, std::string> answers_;
  int listening_ = -1;
  int port_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex mutex_;  // guards connections_ and open_
  std::vector<std::thread> connections_;
  std::vector<int> open_;
};

}  // namespace benchsupport
