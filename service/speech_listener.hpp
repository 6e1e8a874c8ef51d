#pragma once
// Puts a SpeechService on a TCP port of 127.0.0.1 (never another address), speaking HTTP/1.1 as
// the voice input writes it by hand: POST requests one after another on a kept connection, each
// answered in turn with a JSON body and its Content-Length. A connection whose request is
// malformed or too large is answered 400 or 413 and closed.
//
// The connections live on the service's bounded listener (service/net/connection_server.hpp): an
// idle, slow or half-sent connection holds a buffer, never a worker; a request must be whole
// within its time-out, a kept connection idle longer than its own is closed, and at the cap the
// connection that has waited longest makes room for a newcomer. So no number of idle or slow
// clients keeps another client out.
//
// bind, start and stop from one thread (stop also from a signal thread); requests are answered on
// the listener's workers.
#include <functional>
#include <string>
#include <string_view>

#include "service/net/connection_server.hpp"

class SpeechService;

class SpeechListener {
 public:
  static constexpr size_t kMaximumHeaderBytes = 16 * 1024;
  static constexpr size_t kMaximumBodyBytes = 128 + 40960;
  static constexpr size_t kMaximumConnections = 64;
  static servicenet::ConnectionLimits defaultLimits();

  using LogLine = std::function<void(std::string_view line)>;

  SpeechListener(SpeechService& service, LogLine log, servicenet::ConnectionLimits limits = defaultLimits());
  ~SpeechListener();
  SpeechListener(const SpeechListener&) = delete;
  SpeechListener& operator=(const SpeechListener&) = delete;

  // Binds 127.0.0.1 at the port (0: any free port); the bound port, or -1 (bindError() says why).
  int bind(int port);
  const std::string& bindError() const { return bindError_; }
  // Accepts and answers until stop().
  void start();
  void stop();

  // The listener's figures (tests).
  const servicenet::ConnectionServer& connections() const { return server_; }

 private:
  servicenet::Framing frame(std::string_view buffered) const;
  bool answer(servicenet::Connection& connection, std::string_view request);

  SpeechService& service_;
  LogLine log_;
  servicenet::ConnectionServer server_;
  std::string bindError_;
};
