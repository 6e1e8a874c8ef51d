#pragma once
// Puts a SpeechService on a TCP port of 127.0.0.1 (never another address), speaking HTTP/1.1 as
// the voice input writes it by hand: POST requests one after another on a kept connection, each
// answered in turn with a JSON body and its Content-Length. A connection whose request is
// malformed or too large is answered 400 or 413 and closed.
//
// One thread accepts, one thread serves each connection (at most kMaximumConnections); bind,
// start and stop from one thread.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class SpeechService;

class SpeechListener {
 public:
  static constexpr size_t kMaximumHeaderBytes = 16 * 1024;
  static constexpr size_t kMaximumBodyBytes = 128 + 40960;
  static constexpr size_t kMaximumConnections = 64;
  static constexpr int kIdleSeconds = 120;

  using LogLine = std::function<void(std::string_view line)>;

  SpeechListener(SpeechService& service, LogLine log);
  ~SpeechListener();
  SpeechListener(const SpeechListener&) = delete;
  SpeechListener& operator=(const SpeechListener&) = delete;

  // Binds 127.0.0.1 at the port (0: any free port); the bound port, or -1.
  int bind(int port);
  // Accepts connections on a thread of its own until stop().
  void start();
  void stop();

 private:
  void acceptLoop();
  void serve(int descriptor);

  SpeechService& service_;
  LogLine log_;
  int listening_ = -1;
  std::atomic<bool> stopping_ = false;
  std::thread acceptor_;
  std::mutex mutex_;
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void reapFinished();  // with mutex_ held

  std::vector<int> open_;  // connections being served
  std::vector<Worker> workers_;
};
