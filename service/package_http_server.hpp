#pragma once
// The offline package host of vurnmap-service, on 127.0.0.1 (never another address): a small
// HTTP/1.1 server of its own, because the app asks for ranges as "bytes= FIRST-LAST" (with a
// blank after "="), which the HTTP library of the other endpoints refuses before any handler
// sees it. GET only, kept-alive connections on the bounded listener of the service
// (service/net/connection_server.hpp: a fixed pool of workers, time-outs, connection caps);
// bodies stream from the mapped packages. Every request is logged as one line like the other
// endpoints'.
//
// bind/serve/stop from one thread (stop also from a signal thread); connections on their own.
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "service/net/connection_server.hpp"

#include "service/offline_package_handler.hpp"
#include "service/offline_package_store.hpp"

class PackageHttpServer {
 public:
  using LogLine = std::function<void(std::string_view line)>;
  // The longest request head read; longer ones are refused (431) and the connection closed.
  static constexpr size_t kMaximumHeadBytes = 16 * 1024;
  // A kept-alive connection idle this long is closed.
  static constexpr int kIdleMilliseconds = 5000;
  static servicenet::ConnectionLimits defaultLimits();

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

  PackageHttpServer(const OfflinePackageStore& store, PackageFaults faults, LogLine log,
                    servicenet::ConnectionLimits limits = defaultLimits());
  ~PackageHttpServer();
  PackageHttpServer(const PackageHttpServer&) = delete;
  PackageHttpServer& operator=(const PackageHttpServer&) = delete;

  // Binds 127.0.0.1 at the port (0: any free port); the bound port, or -1 (bindError() says why).
  int bind(int port);
  const std::string& bindError() const { return bindError_; }
  // Starts accepting and answering.
  void start();
  void stop();

 private:
  servicenet::Framing frame(std::string_view buffered) const;
  // Answers one request; false when the connection is to close.
  bool answer(servicenet::Connection& connection, std::string_view head);
  bool sendBody(servicenet::Connection& connection, const uint8_t* bytes, size_t count);

  const OfflinePackageStore& store_;
  PackageFaults faults_;
  LogLine log_;
  servicenet::ConnectionServer server_;
  std::string bindError_;
  std::atomic<bool> stopping_{false};
};
