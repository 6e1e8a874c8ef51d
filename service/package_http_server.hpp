#pragma once
// The offline package host of vurnmap-service, on 127.0.0.1 (never another address): a small
// HTTP/1.1 server of its own, because the app asks for ranges as "bytes= FIRST-LAST" (with a
// blank after "="), which the HTTP library of the other endpoints refuses before any handler
// sees it. GET only, kept-alive connections, one thread per connection; bodies stream from the
// mapped packages. Every request is logged as one line like the other endpoints'.
//
// bind/serve/stop from one thread (stop also from a signal thread); connections on their own.
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "service/offline_package_handler.hpp"
#include "service/offline_package_store.hpp"

class PackageHttpServer {
 public:
  using LogLine = std::function<void(std::string_view line)>;
  // The longest request head read; longer ones are refused (431) and the connection closed.
  static constexpr size_t kMaximumHeadBytes = 16 * 1024;
  // A kept-alive connection idle this long is closed.
  static constexpr int kIdleMilliseconds = 5000;

  // What a request head says, as far as the package host reads it.
  struct RequestHead {
    bool wellFormed = false;  // a request line of three parts
    std::string method;
    std::string target;
    std::string path;                  // the target without "/" before and the query after
    std::optional<std::string> range;  // the Range value, blanks after "=" kept
    bool keepAlive = true;
  };
  // The head without its closing blank line.
  static RequestHead parseRequestHead(std::string_view head);

  PackageHttpServer(const OfflinePackageStore& store, PackageFaults faults, LogLine log);
  ~PackageHttpServer();
  PackageHttpServer(const PackageHttpServer&) = delete;
  PackageHttpServer& operator=(const PackageHttpServer&) = delete;

  // Binds 127.0.0.1 at the port (0: any free port); the bound port, or -1.
  int bind(int port);
  // Starts accepting on a thread of its own.
  void start();
  void stop();

 private:
  void acceptLoop();
  void serveConnection(int fd);
  // Answers one request; false when the connection is to close.
  bool answer(int fd, std::string_view head);

  const OfflinePackageStore& store_;
  PackageFaults faults_;
  LogLine log_;
  int listening_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex connectionsMutex_;
  std::vector<int> connections_;
  std::vector<std::thread> workers_;
};
