/*
 * Runs a non-blocking TCP connection as a state machine driven by a run loop. connectToHost parses
 * the host as a number or has it looked up, and the addresses are then tried in turn until one
 * connects. From there readiness callbacks move bytes between the socket and two queues, finishing
 * the front read or write before the next. Timers and lookups carry a weak pointer and a
 * generation number, so work left over from a closed connection does nothing. A delegate call can
 * close the socket or drop its last owner, so methods hold a reference to themselves and recheck
 * the state afterwards.
 */
#include "platform/net/tcp_socket.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/foundation/dispatch_queue.hpp"

namespace platform {

namespace {

// Peers that send faster than the caller reads are not read further than this ahead.
constexpr size_t kReadAheadLimit = 256 * 1024;

Error socketError(int code, std::string description) {
  return Error{std::string(kTCPSocketErrorDomain), code, std::move(description), Value()};
}

}  // namespace

// One candidate to connect to, of either IP family. The text is the numeric form, and it is what
// the delegate later hears as the connected host, not the name that was asked for.
struct TCPSocket::Address {
  sockaddr_storage storage{};
  socklen_t length = 0;
  std::string text;
};

std::shared_ptr<TCPSocket> TCPSocket::create(std::weak_ptr<TCPSocketDelegate> delegate) {
  return std::make_shared<TCPSocket>(Passkey{}, std::move(delegate));
}

TCPSocket::TCPSocket(Passkey, std::weak_ptr<TCPSocketDelegate> delegate) : delegate_(std::move(delegate)) {}

// Closes without telling the delegate, since shared_from_this cannot be used once destruction has
// begun.
TCPSocket::~TCPSocket() { closeSocket(); }

Status TCPSocket::connectToHost(std::string_view host, uint16_t port, double timeoutSeconds) {
  if (state_ != State::Idle) return socketError(0, "the socket is already connecting or connected");
  if (host.empty() || port == 0) return socketError(0, "no host or port to connect to");
  // The caller's loop is kept here, and later callbacks and timers are all scheduled on it.
  loop_ = RunLoop::current();
  host_ = std::string(host);
  port_ = port;
  // closeSocket leaves this flag alone, so a reused socket has to reset it or it would never ask
  // to read. The read and write queues are kept, because they may have been filled before
  // connecting.
  peerClosed_ = false;
  buffer_.clear();
  const uint64_t generation = ++generation_;
  if (timeoutSeconds > 0) {
    std::weak_ptr<TCPSocket> weak = weak_from_this();
    // One timer covers the lookup and all the address attempts together, not each attempt. The
    // weak pointer keeps a pending timer from holding the socket alive.
    connectTimer_ = loop_.performAfterDelay(this, timeoutSeconds, [weak, generation] {
      auto self = weak.lock();
      if (!self || self->generation_ != generation || !self->isConnecting()) return;
      self->failWith(socketError(TCPSocketErrorConnectTimeout, "connecting timed out"));
    });
  }

  // A numeric address needs no lookup.
  Address numeric;
  // Both pointers view the same storage; the family and length are filled in only for the form
  // that parses.
  auto* v4 = reinterpret_cast<sockaddr_in*>(&numeric.storage);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&numeric.storage);
  if (inet_pton(AF_INET, host_.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    numeric.length = sizeof(sockaddr_in);
    numeric.text = host_;
    startConnecting({numeric});
    return {};
  }
  if (inet_pton(AF_INET6, host_.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    numeric.length = sizeof(sockaddr_in6);
    numeric.text = host_;
    startConnecting({numeric});
    return {};
  }

  // Set before the lookup is queued, so that a second connectToHost is refused and the result
  // finds the state it expects.
  state_ = State::Resolving;
  std::weak_ptr<TCPSocket> weak = weak_from_this();
  RunLoop loop = loop_;
  std::string name = host_;
  // getaddrinfo blocks, so it runs off the loop. The job works on copies of the name, port and
  // loop because the socket may be gone before it finishes.
  globalQueue(QueuePriority::Default).async([weak, loop, name, port, generation]() mutable {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int status = getaddrinfo(name.c_str(), service.c_str(), &hints, &found);
    std::vector<Address> addresses;
    for (addrinfo* item = found; item; item = item->ai_next) {
      Address address;
      // Copied out because freeaddrinfo releases the list before the addresses reach the loop.
      std::memcpy(&address.storage, item->ai_addr, item->ai_addrlen);
      address.length = item->ai_addrlen;
      char text[INET6_ADDRSTRLEN] = {0};
      const void* raw = item->ai_family == AF_INET ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(item->ai_addr)->sin_addr)
                                                   : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(item->ai_addr)->sin6_addr);
      inet_ntop(item->ai_family, raw, text, sizeof text);
      address.text = text;
      addresses.push_back(std::move(address));
    }
    if (found) freeaddrinfo(found);
    std::string failure = status == 0 ? std::string() : gai_strerror(status);
    loop.perform([weak, generation, addresses = std::move(addresses), failure]() mutable {
      auto self = weak.lock();
      // If a first connect takes generation 1, a disconnect makes it 2 and a new connect 3, so the
      // late result of the first lookup is dropped although the state is Resolving again.
      if (!self || self->generation_ != generation || self->state_ != State::Resolving) return;
      if (addresses.empty()) {
        self->failWith(socketError(TCPSocketErrorCannotResolve, "cannot resolve the host: " + failure));
        return;
      }
      self->startConnecting(std::move(addresses));
    });
  });
  return {};
}

void TCPSocket::startConnecting(std::vector<Address> addresses) {
  addresses_ = std::move(addresses);
  nextAddress_ = 0;
  state_ = State::Connecting;
  tryNextAddress();
}

// Starts an attempt on the next address that accepts one and returns; onConnectReady learns the
// outcome and calls back here if it failed. nextAddress_ is advanced before each attempt, so no
// address is tried twice. When the list runs out, the last error seen here is reported.
void TCPSocket::tryNextAddress() {
  auto self = shared_from_this();
  int lastError = ECONNREFUSED;
  while (nextAddress_ < addresses_.size()) {
    const Address& address = addresses_[nextAddress_++];
    // The source goes before the descriptor is closed, because the system may give the same number
    // to the next socket.
    if (source_) loop_.removeFdSource(source_), source_ = 0;
    if (fd_ >= 0) ::close(fd_), fd_ = -1;
    fd_ = ::socket(address.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
      lastError = errno;
      continue;
    }
    int yes = 1;
    // Turns off Nagle's algorithm, so small packets are not held back to be merged.
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    // A connect that succeeds at once takes the same path as one in progress, so success is
    // reported from the loop in both cases.
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address.storage), address.length) == 0 || errno == EINPROGRESS) {
      connectedHost_ = address.text;
      std::weak_ptr<TCPSocket> weak = weak_from_this();
      interest_ = FdWritable;
      source_ = loop_.addFdSource(fd_, FdWritable, [weak](int, unsigned ready) {
        if (auto socket = weak.lock()) socket->onConnectReady(ready);
      });
      return;
    }
    lastError = errno;
  }
  failWith(posixError(lastError, std::string("cannot connect: ") + std::strerror(lastError)));
}

void TCPSocket::onConnectReady(unsigned ready) {
  if (state_ != State::Connecting) return;
  int error = 0;
  socklen_t length = sizeof error;
  // Writability only says that the attempt has ended; SO_ERROR holds how it ended.
  if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
  if (error == 0 && (ready & (FdError | FdHangUp))) error = ECONNREFUSED;
  if (error == 0) {
    didConnect();
  } else if (nextAddress_ < addresses_.size()) {
    tryNextAddress();
  } else {
    failWith(posixError(error, std::string("cannot connect: ") + std::strerror(error)));
  }
}

void TCPSocket::didConnect() {
  auto self = shared_from_this();
  state_ = State::Connected;
  connectTimer_.cancel();
  connectedPort_ = port_;
  // This source still leads to onConnectReady. Clearing it makes updateInterest register a new one
  // that leads to onReady.
  if (source_) loop_.removeFdSource(source_), source_ = 0;
  interest_ = 0;
  if (auto d = delegate()) d->socketDidConnectToHost(*this, connectedHost_, connectedPort_);
  // The delegate may have disconnected inside the call above.
  if (state_ != State::Connected) return;
  updateInterest();
  startTimers();
  processReads();
}

void TCPSocket::updateInterest() {
  if (state_ != State::Connected || fd_ < 0) return;
  unsigned wanted = 0;
  // With 256 KiB buffered and no read queued, the socket is no longer watched for reading, so
  // unread bytes stay in the kernel and TCP slows the peer down. A queued read lifts the limit,
  // since it may need more than that to finish.
  if (!peerClosed_ && (!reads_.empty() || buffer_.size() < kReadAheadLimit)) wanted |= FdReadable;
  if (!writes_.empty()) wanted |= FdWritable;
  if (wanted == interest_ && source_) return;
  if (source_) loop_.removeFdSource(source_), source_ = 0;
  interest_ = wanted;
  std::weak_ptr<TCPSocket> weak = weak_from_this();
  source_ = loop_.addFdSource(fd_, wanted, [weak](int, unsigned ready) {
    if (auto socket = weak.lock()) socket->onReady(ready);
  });
}

void TCPSocket::onReady(unsigned ready) {
  auto self = shared_from_this();
  if (state_ != State::Connected) return;
  if (ready & FdWritable) {
    processWrites();
    if (state_ != State::Connected) return;
  }
  if (ready & (FdReadable | FdHangUp | FdError)) {
    // The limit is checked before each chunk, so with no read queued the buffer can pass it by
    // less than one chunk.
    while (buffer_.size() < kReadAheadLimit || !reads_.empty()) {
      uint8_t chunk[65536];
      ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
      if (got > 0) {
        buffer_.insert(buffer_.end(), chunk, chunk + got);
        // A short read suggests the kernel has no more for now, which saves a call that would only
        // return EAGAIN.
        if (static_cast<size_t>(got) < sizeof chunk) break;
        continue;
      }
      if (got == 0) {
        peerClosed_ = true;
      } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        const int error = errno;
        failWith(posixError(error, std::string("connection failed: ") + std::strerror(error)));
        return;
      }
      break;
    }
    // Runs before the close is handled, so bytes that arrived ahead of it can still finish queued
    // reads.
    processReads();
    if (state_ != State::Connected) return;
    if (peerClosed_) {
      if (!reads_.empty() || !writes_.empty()) {
        Error error = socketError(TCPSocketErrorClosedByPeer, "the peer closed the connection");
        closeAndReport(&error);
      } else {
        closeAndReport(nullptr);
      }
      return;
    }
  }
  updateInterest();
}

// Serves queued reads in order, each with exactly the bytes it asked for. With 10 bytes buffered
// and three reads of 4, two finish and the third waits with 2 bytes in the buffer. A read of
// length 0 finishes without waiting for data.
void TCPSocket::processReads() {
  auto self = shared_from_this();
  while (state_ == State::Connected && !reads_.empty()) {
    Read& read = reads_.front();
    // Checked when the read reaches the front, not when it is queued, so earlier reads still
    // finish.
    if (read.length > kMaximumReadLength) {
      failWith(socketError(TCPSocketErrorReadTooLarge, "a read longer than the socket allows was asked for"));
      return;
    }
    if (buffer_.size() < read.length) break;
    Data data(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(read.length));
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(read.length));
    // Copied first, because popping the queue destroys what the reference points to.
    const long tag = read.tag;
    reads_.pop_front();
    // There is a single read timer handle, so the finished read's timer must be cancelled before
    // startTimers stores the next one in it.
    readTimer_.cancel();
    startTimers();
    if (auto d = delegate()) d->socketDidReadData(*this, data, tag);
  }
  updateInterest();
}

void TCPSocket::processWrites() {
  auto self = shared_from_this();
  while (state_ == State::Connected && !writes_.empty()) {
    Write& write = writes_.front();
    while (write.offset < write.data.size()) {
      // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a SIGPIPE
      // that could end the process.
      ssize_t sent = ::send(fd_, write.data.data() + write.offset, write.data.size() - write.offset, MSG_NOSIGNAL);
      if (sent < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
          // The write stays at the front with its offset. If 65536 of 100000 bytes went out, the
          // next writable event sends from there the remaining 34464.
          updateInterest();
          return;
        }
        if (errno == EINTR) continue;
        const int error = errno;
        failWith(posixError(error, std::string("sending failed: ") + std::strerror(error)));
        return;
      }
      write.offset += static_cast<size_t>(sent);
    }
    const long tag = write.tag;
    writes_.pop_front();
    writeTimer_.cancel();
    startTimers();
    if (auto d = delegate()) d->socketDidWriteData(*this, tag);
  }
  updateInterest();
}

// Starts the timer of the front read and the front write, if not yet started. The flag makes
// repeated calls harmless: queuing more work does not extend the current time-out, which covers
// the whole operation and not each piece of it.
void TCPSocket::startTimers() {
  if (state_ != State::Connected) return;
  std::weak_ptr<TCPSocket> weak = weak_from_this();
  const uint64_t generation = generation_;
  if (!reads_.empty() && !reads_.front().timerStarted) {
    reads_.front().timerStarted = true;
    if (reads_.front().timeout > 0) {
      readTimer_ = loop_.performAfterDelay(this, reads_.front().timeout, [weak, generation] {
        auto self = weak.lock();
        if (self && self->generation_ == generation && self->isConnected()) {
          self->failWith(socketError(TCPSocketErrorReadTimeout, "reading timed out"));
        }
      });
    }
  }
  if (!writes_.empty() && !writes_.front().timerStarted) {
    writes_.front().timerStarted = true;
    if (writes_.front().timeout > 0) {
      writeTimer_ = loop_.performAfterDelay(this, writes_.front().timeout, [weak, generation] {
        auto self = weak.lock();
        if (self && self->generation_ == generation && self->isConnected()) {
          self->failWith(socketError(TCPSocketErrorWriteTimeout, "writing timed out"));
        }
      });
    }
  }
}

void TCPSocket::writeData(Data data, double timeoutSeconds, long tag) {
  writes_.push_back(Write{std::move(data), 0, timeoutSeconds, tag});
  if (state_ == State::Connected) {
    startTimers();
    updateInterest();  // the loop sends when the socket can take it, never inside this call
  }
}

void TCPSocket::readDataToLength(size_t length, double timeoutSeconds, long tag) {
  reads_.push_back(Read{length, timeoutSeconds, tag});
  if (state_ != State::Connected) return;
  startTimers();
  updateInterest();
  // Bytes already here are handed over on the loop's next pass, never inside this call.
  std::weak_ptr<TCPSocket> weak = weak_from_this();
  const uint64_t generation = generation_;
  loop_.perform([weak, generation] {
    auto self = weak.lock();
    // The read may have been served by then; processReads just finds nothing to do.
    if (self && self->generation_ == generation) self->processReads();
  });
}

void TCPSocket::failWith(const Error& error) { closeAndReport(&error); }

// Releases everything and returns to Idle without a word to the delegate; disconnect and
// closeAndReport do the telling. Raising the generation makes pending callbacks of this connection
// stale.
void TCPSocket::closeSocket() {
  ++generation_;
  if (source_) loop_.removeFdSource(source_), source_ = 0;
  if (fd_ >= 0) ::close(fd_), fd_ = -1;
  connectTimer_.cancel();
  readTimer_.cancel();
  writeTimer_.cancel();
  interest_ = 0;
  reads_.clear();
  writes_.clear();
  buffer_.clear();
  addresses_.clear();
  state_ = State::Idle;
}

void TCPSocket::closeAndReport(const Error* error) {
  auto self = shared_from_this();
  if (error) {
    // The delegate hears the error before anything is torn down, so it can still ask for the
    // connected host and port.
    if (auto d = delegate()) d->socketWillDisconnectWithError(*this, *error);
  }
  closeSocket();
  connectedHost_.clear();
  connectedPort_ = 0;
  if (auto d = delegate()) d->socketDidDisconnect(*this);
}

void TCPSocket::disconnect() {
  if (state_ == State::Idle) return;
  closeSocket();
  connectedHost_.clear();
  connectedPort_ = 0;
  std::weak_ptr<TCPSocket> weak = weak_from_this();
  // Posted rather than called, so the delegate is not entered from inside disconnect.
  loop_.perform([weak] {
    auto self = weak.lock();
    if (!self) return;
    if (auto d = self->delegate()) d->socketDidDisconnect(*self);
  });
}

}  // namespace platform
