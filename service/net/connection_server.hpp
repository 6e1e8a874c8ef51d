#pragma once
// A listener on 127.0.0.1 (never another address) that a hostile client cannot take down or
// starve. One thread accepts and reads every connection without blocking (epoll), so idle,
// slow and half-sent requests hold a buffer, never a thread; a request that is complete (as the
// framer of the protocol decides) goes to a fixed pool of workers, which answer it and hand the
// connection back. Bounds, all checked before bytes are kept:
// - connections in all and per client address: at a cap the connection (of that address) that has
//   waited longest without finishing a request is closed with `busy` to make room, and only when
//   all are being answered is the newcomer closed with `busy`;
// - the time from the first byte of a request to its last (`requestTimeout`; then the `timeout` reply
//   and close) and the idle time of a kept-alive connection;
// - the bytes buffered over all connections, requests read and answers not yet taken (beyond
//   them the connection gets `busy`, or is closed when it is an answer that waits);
// - the time a client may take no bytes of its answer (`writeTimeout`; then the connection closes).
// No worker ever waits for a client: an answer goes out as far as the socket takes it, and the
// rest is sent by the loop as the client reads, so a client that reads slowly or not at all delays
// nobody else's answer. Its next request waits until its answer has gone.
//
// bind/start/stop from one thread (stop also from a signal thread); the handler runs on the
// workers, one request of a connection at a time, in order.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace servicenet {

struct ConnectionLimits {
  size_t workers = 8;
  size_t maximumConnections = 512;
  size_t maximumPerAddress = 256;
  size_t maximumBufferedBytes = size_t{64} << 20;
  std::chrono::milliseconds requestTimeout{10000};
  std::chrono::milliseconds idleTimeout{5000};
  std::chrono::milliseconds writeTimeout{10000};
  // How long a worker waits for the next request on a connection it has just answered, while no
  // other connection waits for a worker.
  std::chrono::microseconds linger{2000};
};

// What the protocol makes of the bytes a connection has sent so far.
struct Framing {
  enum class Kind { NeedMore, Complete, Refuse };
  Kind kind = Kind::NeedMore;
  size_t length = 0;   // Complete: the bytes of the first request
  std::string reply;   // Refuse: sent before the connection is closed; NeedMore: sent once (an interim answer)

  static Framing needMore(std::string interim = {}) { return {Kind::NeedMore, 0, std::move(interim)}; }
  static Framing complete(size_t length) { return {Kind::Complete, length, {}}; }
  static Framing refuse(std::string reply) { return {Kind::Refuse, 0, std::move(reply)}; }
};

// A connection as a handler sees it.
class Connection {
 public:
  Connection(int fd, uint32_t address, uint16_t port, std::chrono::milliseconds writeTimeout)
      : fd_(fd), address_(address), port_(port), writeTimeout_(writeTimeout) {}
  uint32_t address() const { return address_; }  // host order
  uint16_t port() const { return port_; }
  std::string addressText() const;
  // Requests answered on this connection before the current one.
  size_t requestsServed() const { return requestsServed_; }
  // Sends the bytes in order after those sent before: what the socket does not take at once is
  // kept (copied) and sent as the client reads. False once the client went away.
  bool send(std::string_view bytes);
  bool send(const void* data, size_t size) { return send(std::string_view(static_cast<const char*>(data), size)); }
  // The same for bytes that outlive the server (a mapped file): what waits is not copied.
  bool sendLasting(std::string_view bytes);
  // Waits until every byte sent has gone; false when the client went away or took nothing for
  // the write timeout. Holds the worker: only for answers paced on purpose.
  bool flush();

 private:
  friend class ConnectionServer;
  struct Waiting {
    std::string owned;      // a copy, or
    std::string_view view;  // lasting bytes
    size_t offset = 0;      // bytes of it already sent
    std::string_view rest() const { return (owned.empty() ? view : std::string_view(owned)).substr(offset); }
  };
  bool queue(std::string_view bytes, bool lasting);
  // Sends what waits, without blocking; false when the socket failed.
  bool sendWaiting();
  bool hasWaiting() const { return !waiting_.empty(); }
  // Memory the connection holds: its unanswered bytes and the copies of its waiting answer.
  size_t heldBytes() const { return buffer_.size() + waitingCopies_; }

  int fd_;
  uint32_t address_;
  uint16_t port_;
  std::chrono::milliseconds writeTimeout_;
  size_t requestsServed_ = 0;
  std::string buffer_;
  bool interimSent_ = false;
  std::chrono::steady_clock::time_point deadline_{};
  bool keep_ = true;
  bool peerClosed_ = false;
  std::chrono::steady_clock::time_point since_{};  // accepted, or its last request answered
  std::deque<Waiting> waiting_;  // answer bytes the socket has not taken yet
  size_t waitingCopies_ = 0;     // the owned bytes among them
  bool broken_ = false;          // a send failed: the client went away
  uint64_t bytesSent_ = 0;       // all the socket took, to tell progress
};

class ConnectionServer {
 public:
  // Decides whether the buffered bytes hold a whole request.
  using Framer = std::function<Framing(std::string_view buffered)>;
  // Answers one request (the framer's length of bytes); false closes the connection.
  using Handler = std::function<bool(Connection& connection, std::string_view request)>;

  struct Replies {
    std::string busy;     // to a connection beyond the bounds
    std::string timeout;  // to a request not complete in time
  };

  ConnectionServer(ConnectionLimits limits, Framer framer, Handler handler, Replies replies = {});
  ~ConnectionServer();
  ConnectionServer(const ConnectionServer&) = delete;
  ConnectionServer& operator=(const ConnectionServer&) = delete;

  // Binds 127.0.0.1 at the port (0: any free port) without sharing it (no SO_REUSEPORT): the
  // bound port, or -1 with `error` naming the port and, where it can be known, its holder.
  int bind(int port, std::string& error);
  // Starts the loop and the workers.
  void start();
  // Closes the port and every connection; waits for the workers. Idempotent.
  void stop();

  size_t acceptedCount() const { return accepted_; }
  size_t refusedCount() const { return refused_; }
  size_t evictedCount() const { return evicted_; }
  size_t openCount() const { return open_; }

 private:
  void loop();
  void work();
  void acceptAll();
  void readFrom(std::unique_ptr<Connection>& connection, bool& keep);
  // Frames what is buffered: dispatches, refuses or waits. False when the connection was closed.
  bool advance(std::unique_ptr<Connection> connection);
  // Watches for the next request, or for room to send a waiting answer.
  void watch(std::unique_ptr<Connection> connection);
  // Takes the connection out of the loop's watch.
  std::unique_ptr<Connection> unwatch(int fd);
  // A connection back from a worker or done sending: sends on, closes, or reads on.
  void resume(std::unique_ptr<Connection> connection);
  void close(std::unique_ptr<Connection> connection, std::string_view lastWords = {});
  void sweep();
  // Reads what the client sends within a short moment, or until another connection waits for a
  // worker; true when anything came.
  bool lingerForRequest(Connection& connection);
  // Readable while more connections are queued than workers wait for them (under mutex_).
  void updateQueueSignal();
  // Closes the watched connection (of the address, when given) that has waited longest since it
  // was accepted or last answered; false when there is none.
  bool evictOldest(const uint32_t* address);

  ConnectionLimits limits_;
  Framer framer_;
  Handler handler_;
  Replies replies_;
  int listening_ = -1;
  int epoll_ = -1;
  int wake_ = -1;
  std::mutex lifecycle_;  // start() against stop()
  std::atomic<bool> stopping_{false};
  std::thread loopThread_;
  std::vector<std::thread> workers_;

  // Owned by the loop thread.
  std::unordered_map<int, std::unique_ptr<Connection>> watched_;
  std::unordered_map<uint32_t, size_t> perAddress_;
  size_t buffered_ = 0;
  bool acceptPaused_ = false;  // out of descriptors: the port waits for the next sweep

  // Handed between the loop and the workers.
  std::mutex mutex_;
  std::condition_variable jobReady_;
  std::deque<std::unique_ptr<Connection>> jobs_;
  std::atomic<size_t> queuedJobs_{0};  // jobs_.size(), read by a worker without the lock
  std::vector<std::unique_ptr<Connection>> finished_;
  std::unordered_set<int> busy_;  // the sockets being answered
  bool workersStop_ = false;
  size_t idleWorkers_ = 0;  // waiting for a job
  // An eventfd, readable while a queued connection has no idle worker to take it: a worker
  // waiting for its client's next request gives that client up for it.
  int queueSignal_ = -1;
  bool queueSignalled_ = false;

  std::atomic<size_t> accepted_{0};
  std::atomic<size_t> refused_{0};
  std::atomic<size_t> evicted_{0};
  std::atomic<size_t> open_{0};
};

}  // namespace servicenet
