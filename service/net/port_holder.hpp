#pragma once
// Who listens on a TCP port of 127.0.0.1, for the message of a listener that cannot bind it:
// "pid 1234 (vurnmap-service)", or nothing when it cannot be known (another user's process, a
// system without /proc).
#include <cstdint>
#include <optional>
#include <string>

namespace servicenet {

std::optional<std::string> portHolder(uint16_t port);

// "cannot listen on 127.0.0.1:PORT: REASON", with the holder when the port is taken.
std::string bindFailure(int port, int error);

}  // namespace servicenet
