#pragma once
// A blocking IPv4 stream socket for protocols written by hand on a worker thread: connect with
// send and receive time-outs, send a request in pieces, read what one read gives, close. Sends
// never raise SIGPIPE (the peer's close comes back as an error instead).
//
// One thread at a time per socket. Closing on destruction.
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

#include "platform/foundation/data.hpp"

namespace platform {

class BlockingSocket {
 public:
  BlockingSocket() = default;
  ~BlockingSocket() { close(); }
  BlockingSocket(const BlockingSocket&) = delete;
  BlockingSocket& operator=(const BlockingSocket&) = delete;

  // Connects to a dotted IPv4 address, both time-outs set to `timeoutMicros` (also the bound on
  // one whole send). 0 on success, -1 when no socket can be created, otherwise the system's
  // error number; on failure nothing stays open.
  int connect(const std::string& dottedAddress, uint16_t port, int64_t timeoutMicros);
  // Writes every byte in pieces of at most `pieceSize`, retrying interrupted pieces and pieces
  // that would block until the time-out has passed. False, with the socket closed, on failure.
  bool sendAll(ByteView bytes, size_t pieceSize);
  // One read of at most `capacity` bytes: the count, or -1 (and the socket closed) when the
  // read fails or the peer has closed.
  ssize_t readOnce(uint8_t* buffer, size_t capacity);
  void close();

  bool isOpen() const { return descriptor_ >= 0; }
  int descriptor() const { return descriptor_; }

 private:
  int descriptor_ = -1;
  int64_t timeoutMicros_ = 0;
};

// The dotted IPv4 address of a host name (or of a dotted address itself); empty when it cannot
// be resolved.
std::string resolveIPv4Address(const std::string& host);

}  // namespace platform
