#pragma once
// A TCP connection on a run loop, for protocols that frame their own packets: connect to a host
// and port with a time-out, queue writes, queue reads of an exact length, close. Everything is
// reported to a delegate on the loop of the thread that called connectToHost, in the order it
// happens: the connection, each finished write and read (with the caller's tag), and at the end
// socketWillDisconnectWithError (only when an error ends it: a refused or timed-out connect, a
// read or write time-out, a peer that closes while reads or writes are pending, a socket error)
// followed by socketDidDisconnect.
//
// Reads and writes may be queued before the connection is made; each one's time-out starts when
// it becomes the current one on a connected socket. A time-out of zero or less means none.
// Name resolution runs on a background queue; numeric addresses connect at once.
//
// The delegate is not owned. Thread-safety: the loop's thread only.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/data.hpp"
#include "platform/foundation/error.hpp"
#include "platform/foundation/run_loop.hpp"

namespace platform {

inline constexpr std::string_view kTCPSocketErrorDomain = "TCPSocketErrorDomain";

enum TCPSocketError : int {
  TCPSocketErrorCannotResolve = 1,
  TCPSocketErrorConnectTimeout = 2,
  TCPSocketErrorReadTimeout = 3,
  TCPSocketErrorWriteTimeout = 4,
  TCPSocketErrorClosedByPeer = 5,
  TCPSocketErrorReadTooLarge = 6,
};

class TCPSocket;

class TCPSocketDelegate {
 public:
  virtual ~TCPSocketDelegate() = default;
  virtual void socketDidConnectToHost(TCPSocket& socket, const std::string& host, uint16_t port) {}
  virtual void socketDidReadData(TCPSocket& socket, ByteView data, long tag) {}
  virtual void socketDidWriteData(TCPSocket& socket, long tag) {}
  virtual void socketWillDisconnectWithError(TCPSocket& socket, const Error& error) {}
  virtual void socketDidDisconnect(TCPSocket& socket) {}
};

class TCPSocket : public std::enable_shared_from_this<TCPSocket> {
  struct Passkey {};

 public:
  // The largest single read; a longer one fails with TCPSocketErrorReadTooLarge.
  static constexpr size_t kMaximumReadLength = 64 * 1024 * 1024;

  static std::shared_ptr<TCPSocket> create(std::weak_ptr<TCPSocketDelegate> delegate = {});
  explicit TCPSocket(Passkey, std::weak_ptr<TCPSocketDelegate> delegate);
  ~TCPSocket();
  TCPSocket(const TCPSocket&) = delete;
  TCPSocket& operator=(const TCPSocket&) = delete;

  void setDelegate(std::weak_ptr<TCPSocketDelegate> delegate) { delegate_ = std::move(delegate); }

  // Starts connecting; an error when the socket is already connecting or connected, or the host
  // or port is empty.
  Status connectToHost(std::string_view host, uint16_t port, double timeoutSeconds);
  void writeData(Data data, double timeoutSeconds, long tag);
  void readDataToLength(size_t length, double timeoutSeconds, long tag);
  // Closes at once, dropping queued reads and writes; the delegate then hears
  // socketDidDisconnect on the next pass of the loop. Nothing happens when already closed.
  void disconnect();

  bool isConnected() const { return state_ == State::Connected; }
  bool isConnecting() const { return state_ == State::Resolving || state_ == State::Connecting; }
  const std::string& connectedHost() const { return connectedHost_; }
  uint16_t connectedPort() const { return connectedPort_; }

 private:
  enum class State { Idle, Resolving, Connecting, Connected };
  struct Read {
    size_t length;
    double timeout;
    long tag;
    bool timerStarted = false;
  };
  struct Write {
    Data data;
    size_t offset = 0;
    double timeout;
    long tag;
    bool timerStarted = false;
  };
  struct Address;

  void startConnecting(std::vector<Address> addresses);
  void tryNextAddress();
  void onConnectReady(unsigned ready);
  void onReady(unsigned ready);
  void didConnect();
  void updateInterest();
  void processReads();
  void processWrites();
  void startTimers();
  void failWith(const Error& error);
  void closeSocket();
  void closeAndReport(const Error* error);
  std::shared_ptr<TCPSocketDelegate> delegate() const { return delegate_.lock(); }

  std::weak_ptr<TCPSocketDelegate> delegate_;
  RunLoop loop_;
  State state_ = State::Idle;
  int fd_ = -1;
  FdSourceId source_ = 0;
  unsigned interest_ = 0;
  uint64_t generation_ = 0;  // bumped on every close, so late timers and lookups are ignored
  std::vector<Address> addresses_;
  size_t nextAddress_ = 0;
  std::string host_;
  uint16_t port_ = 0;
  std::string connectedHost_;
  uint16_t connectedPort_ = 0;
  PerformHandle connectTimer_;
  PerformHandle readTimer_;
  PerformHandle writeTimer_;
  std::deque<Read> reads_;
  std::deque<Write> writes_;
  Data buffer_;
  bool peerClosed_ = false;
};

}  // namespace platform
