#pragma once
// How the location-share manager reaches the map user server: one GET a command, its answer as
// text (or the failure) handed back on the main thread. The application's transport is the
// shared connection pool (the upload goes beside the pool's other items, the rest replace
// their own command's item); tests carry requests to the service themselves.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/error.hpp"

class LocationShareTransport {
 public:
  // Text, or the failure; nothing at all for a cancelled request.
  using Done = std::function<void(std::optional<std::string> text, std::optional<platform::Error> failure)>;
  // An upload gives up after this long: a silent server must not hold the next one back.
  static constexpr int32_t kUploadTimeoutSeconds = 15;
  virtual ~LocationShareTransport() = default;
  virtual void send(int32_t cmd, const std::string& url, Done done) = 0;
  // Drops every request in flight: their answers are never delivered.
  virtual void cancelAll() = 0;

  // The shared connection pool.
  static std::shared_ptr<LocationShareTransport> connectionPool();
};
