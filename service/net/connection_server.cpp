#include "service/net/connection_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "service/net/port_holder.hpp"

namespace servicenet {
namespace {

using Clock = std::chrono::steady_clock;

// The loop looks at deadlines this often; a time-out fires at most this late.
constexpr int kSweepMilliseconds = 100;
// Requests answered in one turn of a worker before the connection queues again, when other
// connections wait for a worker.
constexpr int kRequestsPerTurn = 16;
// Chunks of 16 KiB read from a connection before its bytes are framed.
constexpr size_t kChunksPerTurn = 4;

void sendBestEffort(int fd, std::string_view bytes) {
  if (!bytes.empty()) (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

}  // namespace

std::string Connection::addressText() const {
  char text[INET_ADDRSTRLEN] = "";
  const in_addr address{htonl(address_)};
  ::inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

bool Connection::send(std::string_view bytes) { return queue(bytes, false); }

bool Connection::sendLasting(std::string_view bytes) { return queue(bytes, true); }

bool Connection::queue(std::string_view bytes, bool lasting) {
  if (broken_) return false;
  if (waiting_.empty()) {
    // Most answers fit the socket's buffer: they go at once and nothing is copied.
    while (!bytes.empty()) {
      const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent > 0) {
        bytes.remove_prefix(static_cast<size_t>(sent));
        bytesSent_ += static_cast<uint64_t>(sent);
        continue;
      }
      if (sent < 0 && errno == EINTR) continue;
      if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      broken_ = true;
      return false;
    }
  }
  if (bytes.empty()) return true;
  Waiting piece;
  if (lasting) {
    piece.view = bytes;
  } else {
    piece.owned.assign(bytes);
    waitingCopies_ += bytes.size();
  }
  waiting_.push_back(std::move(piece));
  return true;
}

bool Connection::sendWaiting() {
  while (!waiting_.empty()) {
    Waiting& piece = waiting_.front();
    const std::string_view rest = piece.rest();
    const ssize_t sent = ::send(fd_, rest.data(), rest.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      bytesSent_ += static_cast<uint64_t>(sent);
      piece.offset += static_cast<size_t>(sent);
      if (static_cast<size_t>(sent) == rest.size()) {
        waitingCopies_ -= piece.owned.size();
        waiting_.pop_front();
      }
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    broken_ = true;
    return false;
  }
  return true;
}

bool Connection::flush() {
  while (!broken_ && hasWaiting()) {
    if (!sendWaiting()) return false;
    if (!hasWaiting()) break;
    pollfd waiting{fd_, POLLOUT, 0};
    if (::poll(&waiting, 1, static_cast<int>(writeTimeout_.count())) <= 0) return false;
  }
  return !broken_;
}

ConnectionServer::ConnectionServer(ConnectionLimits limits, Framer framer, Handler handler, Replies replies)
    : limits_(limits), framer_(std::move(framer)), handler_(std::move(handler)), replies_(std::move(replies)) {}

ConnectionServer::~ConnectionServer() {
  stop();
  if (listening_ >= 0) ::close(listening_);
}

int ConnectionServer::bind(int port, std::string& error) {
  listening_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listening_ < 0) {
    error = bindFailure(port, errno);
    return -1;
  }
  // SO_REUSEADDR lets a restarted service take its port while old connections linger; it never
  // lets two listeners share a port (that would be SO_REUSEPORT, which stays off).
  const int on = 1;
  ::setsockopt(listening_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (port < 0 || port > 65535 || ::bind(listening_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listening_, SOMAXCONN) != 0 ||
      ::getsockname(listening_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    error = bindFailure(port, port < 0 || port > 65535 ? EINVAL : errno);
    ::close(listening_);
    listening_ = -1;
    return -1;
  }
  return ntohs(address.sin_port);
}

void ConnectionServer::start() {
  std::lock_guard lifecycle(lifecycle_);
  if (listening_ < 0 || loopThread_.joinable() || stopping_) return;
  epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  queueSignal_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  epoll_event listen{EPOLLIN, {.fd = listening_}};
  epoll_event wake{EPOLLIN, {.fd = wake_}};
  ::epoll_ctl(epoll_, EPOLL_CTL_ADD, listening_, &listen);
  ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &wake);
  for (size_t i = 0; i < std::max<size_t>(limits_.workers, 1); ++i) workers_.emplace_back([this] { work(); });
  loopThread_ = std::thread([this] { loop(); });
}

void ConnectionServer::stop() {
  // A stop from a signal thread may come while start() is still making the threads.
  std::lock_guard lifecycle(lifecycle_);
  if (stopping_.exchange(true)) return;
  if (wake_ >= 0) {
    const uint64_t one = 1;
    (void)::write(wake_, &one, sizeof one);
  }
  if (loopThread_.joinable()) loopThread_.join();
  {
    std::lock_guard lock(mutex_);
    workersStop_ = true;
    // Connections still queued are closed unanswered; those being answered end as their
    // sockets fail (the loop shut them down).
    for (auto& job : jobs_) ::close(job->fd_);
    jobs_.clear();
    queuedJobs_.store(0, std::memory_order_relaxed);
    for (const int fd : busy_) ::shutdown(fd, SHUT_RDWR);
  }
  jobReady_.notify_all();
  for (auto& worker : workers_) worker.join();
  workers_.clear();
  for (auto& connection : finished_) ::close(connection->fd_);
  finished_.clear();
  if (epoll_ >= 0) ::close(epoll_);
  if (wake_ >= 0) ::close(wake_);
  if (queueSignal_ >= 0) ::close(queueSignal_);
  epoll_ = wake_ = queueSignal_ = -1;
}

void ConnectionServer::loop() {
  epoll_event events[64];
  auto nextSweep = Clock::now();
  while (!stopping_) {
    const int ready = ::epoll_wait(epoll_, events, 64, kSweepMilliseconds);
    if (ready < 0 && errno != EINTR) break;
    for (int i = 0; i < ready; ++i) {
      const int fd = events[i].data.fd;
      if (fd == listening_) {
        acceptAll();
      } else if (fd == wake_) {
        uint64_t count = 0;
        (void)::read(wake_, &count, sizeof count);
      } else if (watched_.contains(fd)) {
        std::unique_ptr<Connection> connection = unwatch(fd);
        if (connection->hasWaiting()) {
          // Room to send more of a waiting answer (or the socket failed).
          const uint64_t before = connection->bytesSent_;
          connection->sendWaiting();
          const auto now = Clock::now();
          if (connection->bytesSent_ != before) connection->deadline_ = now + limits_.writeTimeout;
          if (!connection->hasWaiting()) {
            connection->deadline_ = now + (connection->buffer_.empty() ? limits_.idleTimeout : limits_.requestTimeout);
          }
          resume(std::move(connection));
          continue;
        }
        bool keep = true;
        readFrom(connection, keep);
        if (!keep) {
          close(std::move(connection));
        } else {
          advance(std::move(connection));
        }
      }
    }
    if (stopping_) break;
    std::vector<std::unique_ptr<Connection>> finished;
    {
      std::lock_guard lock(mutex_);
      finished.swap(finished_);
    }
    for (auto& connection : finished) resume(std::move(connection));
    if (Clock::now() >= nextSweep) {
      sweep();
      nextSweep = Clock::now() + std::chrono::milliseconds(kSweepMilliseconds);
    }
  }
  // Stopping: the port and every connection close; those with a worker are shut down so that
  // their answers fail at once, and closed when the workers are joined.
  ::epoll_ctl(epoll_, EPOLL_CTL_DEL, listening_, nullptr);
  ::close(listening_);
  listening_ = -1;
  for (auto& [fd, connection] : watched_) {
    ::close(fd);
    --open_;
  }
  watched_.clear();
}

void ConnectionServer::acceptAll() {
  for (;;) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const int fd = ::accept4(listening_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // Out of descriptors: the port is left out of the loop until the next sweep (which may
        // close something), so the clients wait in the queue rather than the loop spinning.
        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, listening_, nullptr);
        acceptPaused_ = true;
      }
      return;  // EAGAIN: nothing more to accept
    }
    ++accepted_;
    const uint32_t address = ntohl(peer.sin_addr.s_addr);
    // At a cap, the connection that has waited longest without finishing a request makes room:
    // a flood of idle or half-sent connections then cannot lock out a client that asks and
    // goes. Only when every connection is being answered is the newcomer turned away.
    const bool addressFull = perAddress_[address] >= limits_.maximumPerAddress;
    if ((addressFull || open_ >= limits_.maximumConnections) && !evictOldest(addressFull ? &address : nullptr)) {
      ++refused_;
      sendBestEffort(fd, replies_.busy);
      ::close(fd);
      continue;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ++open_;
    ++perAddress_[address];
    auto connection = std::make_unique<Connection>(fd, address, ntohs(peer.sin_port), limits_.writeTimeout);
    connection->since_ = Clock::now();
    connection->deadline_ = connection->since_ + limits_.idleTimeout;
    watch(std::move(connection));
  }
}

void ConnectionServer::readFrom(std::unique_ptr<Connection>& connection, bool& keep) {
  char chunk[16384];
  // A turn reads a few chunks at most, then the framer looks at them: a head or body beyond its
  // bound is refused after at most this much more, however fast the client sends.
  for (size_t turn = 0; turn < kChunksPerTurn; ++turn) {
    const ssize_t received = ::recv(connection->fd_, chunk, sizeof chunk, 0);
    if (received > 0) {
      if (connection->buffer_.empty()) connection->deadline_ = Clock::now() + limits_.requestTimeout;
      if (buffered_ + connection->buffer_.size() + static_cast<size_t>(received) > limits_.maximumBufferedBytes) {
        ++refused_;
        sendBestEffort(connection->fd_, replies_.busy);
        keep = false;
        return;
      }
      connection->buffer_.append(chunk, static_cast<size_t>(received));
      continue;
    }
    if (received < 0 && errno == EINTR) continue;
    if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // Closed by the client (requests it sent before are still answered), or broken.
    if (received < 0 || connection->buffer_.empty()) keep = false;
    connection->peerClosed_ = true;
    return;
  }
}

bool ConnectionServer::advance(std::unique_ptr<Connection> connection) {
  if (connection->buffer_.empty()) {
    watch(std::move(connection));
    return true;
  }
  Framing framing = framer_(connection->buffer_);
  switch (framing.kind) {
    case Framing::Kind::Complete: {
      {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(connection));
        queuedJobs_.store(jobs_.size(), std::memory_order_relaxed);
        updateQueueSignal();
      }
      jobReady_.notify_one();
      return true;
    }
    case Framing::Kind::Refuse:
      close(std::move(connection), framing.reply);
      return false;
    case Framing::Kind::NeedMore:
      if (connection->peerClosed_) {
        close(std::move(connection));
        return false;
      }
      if (!framing.reply.empty() && !connection->interimSent_) {
        connection->interimSent_ = true;
        sendBestEffort(connection->fd_, framing.reply);
      }
      watch(std::move(connection));
      return true;
  }
  return true;
}

void ConnectionServer::watch(std::unique_ptr<Connection> connection) {
  const int fd = connection->fd_;
  epoll_event event{connection->hasWaiting() ? uint32_t{EPOLLOUT} : uint32_t{EPOLLIN | EPOLLRDHUP}, {.fd = fd}};
  if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) {
    close(std::move(connection));
    return;
  }
  buffered_ += connection->heldBytes();
  watched_[fd] = std::move(connection);
}

std::unique_ptr<Connection> ConnectionServer::unwatch(int fd) {
  auto found = watched_.find(fd);
  std::unique_ptr<Connection> connection = std::move(found->second);
  watched_.erase(found);
  ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
  buffered_ -= connection->heldBytes();
  return connection;
}

void ConnectionServer::resume(std::unique_ptr<Connection> connection) {
  if (connection->broken_) {
    close(std::move(connection));
    return;
  }
  if (connection->hasWaiting()) {
    // An answer its client has not taken holds memory within the same bound as requests read:
    // beyond it the client that does not read loses its connection, not the others.
    if (buffered_ + connection->heldBytes() > limits_.maximumBufferedBytes) {
      ++refused_;
      close(std::move(connection));
      return;
    }
    watch(std::move(connection));
    return;
  }
  if (!connection->keep_) {
    close(std::move(connection));
    return;
  }
  advance(std::move(connection));
}

void ConnectionServer::close(std::unique_ptr<Connection> connection, std::string_view lastWords) {
  sendBestEffort(connection->fd_, lastWords);
  ::close(connection->fd_);
  --open_;
  auto count = perAddress_.find(connection->address_);
  if (count != perAddress_.end() && --count->second == 0) perAddress_.erase(count);
}

bool ConnectionServer::evictOldest(const uint32_t* address) {
  auto oldest = watched_.end();
  for (auto candidate = watched_.begin(); candidate != watched_.end(); ++candidate) {
    if (address && candidate->second->address_ != *address) continue;
    if (oldest == watched_.end() || candidate->second->since_ < oldest->second->since_) oldest = candidate;
  }
  if (oldest == watched_.end()) return false;
  std::unique_ptr<Connection> connection = unwatch(oldest->first);
  ++evicted_;
  // A connection in the middle of an answer gets no other words.
  const std::string_view lastWords = connection->hasWaiting() ? std::string_view() : std::string_view(replies_.busy);
  close(std::move(connection), lastWords);
  return true;
}

void ConnectionServer::sweep() {
  if (acceptPaused_) {
    epoll_event listen{EPOLLIN, {.fd = listening_}};
    acceptPaused_ = ::epoll_ctl(epoll_, EPOLL_CTL_ADD, listening_, &listen) != 0;
  }
  const auto now = Clock::now();
  std::vector<int> late;
  for (const auto& [fd, connection] : watched_) {
    if (now >= connection->deadline_) late.push_back(fd);
  }
  for (const int fd : late) {
    std::unique_ptr<Connection> connection = unwatch(fd);
    // A request begun and not finished hears why; an idle connection, or one whose client took
    // no bytes of its answer for the write time-out, just closes.
    const std::string_view lastWords =
        connection->buffer_.empty() || connection->hasWaiting() ? std::string_view() : replies_.timeout;
    close(std::move(connection), lastWords);
  }
}

void ConnectionServer::updateQueueSignal() {
  const bool waiting = jobs_.size() > idleWorkers_;
  if (waiting == queueSignalled_ || queueSignal_ < 0) return;
  if (waiting) {
    const uint64_t one = 1;
    (void)::write(queueSignal_, &one, sizeof one);
  } else {
    uint64_t count = 0;
    (void)::read(queueSignal_, &count, sizeof count);
  }
  queueSignalled_ = waiting;
}

bool ConnectionServer::lingerForRequest(Connection& connection) {
  const auto until = Clock::now() + limits_.linger;
  char chunk[16384];
  bool received = false;
  for (size_t chunks = 0; chunks < kChunksPerTurn;) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(until - Clock::now());
    if (left.count() <= 0) break;
    pollfd waiting[2] = {{connection.fd_, POLLIN, 0}, {queueSignal_, POLLIN, 0}};
    const timespec timeout{static_cast<time_t>(left.count() / 1000000), static_cast<long>(left.count() % 1000000) * 1000};
    // Another connection waiting for a worker ends the wait: this client's request, when it
    // comes, is read by the loop.
    if (::ppoll(waiting, 2, &timeout, nullptr) <= 0 || (waiting[1].revents & POLLIN)) break;
    const ssize_t got = ::recv(connection.fd_, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got == 0) {
      connection.peerClosed_ = true;
      break;
    }
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      break;
    }
    if (connection.buffer_.empty()) connection.deadline_ = Clock::now() + limits_.requestTimeout;
    connection.buffer_.append(chunk, static_cast<size_t>(got));
    received = true;
    ++chunks;
    // A request that fits a segment is whole now; a longer one finishes under the loop.
    if (static_cast<size_t>(got) < sizeof chunk) break;
  }
  return received;
}

void ConnectionServer::work() {
  for (;;) {
    std::unique_ptr<Connection> connection;
    {
      std::unique_lock lock(mutex_);
      ++idleWorkers_;
      updateQueueSignal();
      jobReady_.wait(lock, [this] { return workersStop_ || !jobs_.empty(); });
      --idleWorkers_;
      if (workersStop_) return;
      connection = std::move(jobs_.front());
      jobs_.pop_front();
      queuedJobs_.store(jobs_.size(), std::memory_order_relaxed);
      updateQueueSignal();
      busy_.insert(connection->fd_);
    }
    bool keep = true;
    // A turn ends at an answer the client has not taken whole: the loop sends the rest as the
    // client reads, and no worker waits for it.
    for (int turn = 0; keep && !stopping_ && !connection->hasWaiting(); turn = std::min(turn + 1, kRequestsPerTurn)) {
      // A turn's length matters only to connections waiting for a worker: while none waits, the
      // connection keeps its worker rather than going through the loop and the queue again.
      if (turn >= kRequestsPerTurn && queuedJobs_.load(std::memory_order_relaxed) != 0) break;
      Framing framing = framer_(connection->buffer_);
      // A client on a kept-alive connection usually asks again at once: waiting a moment for
      // that here saves two hand-overs per request. A connection that has not sent a whole
      // request by then goes back to the loop, so no client holds a worker longer; and while
      // other connections wait for a worker, none is held for a request not yet sent.
      if (framing.kind == Framing::Kind::NeedMore && turn > 0 && !connection->peerClosed_ &&
          queuedJobs_.load(std::memory_order_relaxed) == 0 && lingerForRequest(*connection)) {
        framing = framer_(connection->buffer_);
      }
      if (framing.kind == Framing::Kind::NeedMore) break;
      if (framing.kind == Framing::Kind::Refuse) {
        sendBestEffort(connection->fd_, framing.reply);
        keep = false;
        break;
      }
      keep = handler_(*connection, std::string_view(connection->buffer_).substr(0, framing.length));
      connection->buffer_.erase(0, framing.length);
      ++connection->requestsServed_;
      connection->interimSent_ = false;
      const auto now = Clock::now();
      connection->since_ = now;
      connection->deadline_ = now + (connection->buffer_.empty() ? limits_.idleTimeout : limits_.requestTimeout);
    }
    connection->keep_ = keep && !(connection->peerClosed_ && connection->buffer_.empty());
    if (connection->hasWaiting()) connection->deadline_ = Clock::now() + limits_.writeTimeout;
    {
      std::lock_guard lock(mutex_);
      busy_.erase(connection->fd_);
      finished_.push_back(std::move(connection));
    }
    const uint64_t one = 1;
    (void)::write(wake_, &one, sizeof one);
  }
}

}  // namespace servicenet
