/*
 * Lets a newly started process hand its launch URL to the instance already running, over a Unix
 * socket in a folder private to the user. The sender connects, writes the URL, closes its writing
 * side and waits for one byte: 'Y' if the application opened the link, otherwise 'N'. The listener
 * lives on a run loop, gathers each sender's bytes until that end mark, calls the handler and
 * answers. Both sides check that the other runs as the same user, and both must compute the same
 * socket path to meet.
 */
#include "app/urls/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/urls/shared_entry_link.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/text_encoding.hpp"

namespace {

constexpr const char* kSingleInstanceTag = "SingleInstance";
constexpr const char* kFolderName = "vurnmap";
constexpr const char* kSocketName = "instance.socket";
// Limits the sender's wait for the answer byte; the lifetime below limits how long the listener
// keeps an unfinished connection.
constexpr int kExchangeTimeoutMs = 5000;
constexpr double kConnectionLifetimeSeconds = 5.0;

platform::Error singleInstanceError(int64_t code, std::string description) {
  return platform::Error{std::string(kSingleInstanceErrorDomain), code, std::move(description), platform::Value()};
}

// A folder of ours alone: a real directory (not a link), owned by us, closed to group and others.
bool isPrivateFolder(const std::string& path) {
  struct stat info {};
  // lstat looks at the path itself, so a link to a private folder does not pass.
  if (lstat(path.c_str(), &info) != 0) return false;
  // The mask keeps the group and other bits: 0700 leaves 0 and passes, 0750 leaves 050 and fails.
  return S_ISDIR(info.st_mode) && info.st_uid == getuid() && (info.st_mode & 077) == 0;
}

platform::Result<std::string> privateFolder(const std::string& path) {
  // A folder that already exists is accepted at this point, but it may have another owner or wider
  // permissions, so the check below runs in both cases.
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return platform::posixError(errno, "cannot create " + path);
  if (!isPrivateFolder(path)) {
    return singleInstanceError(kSingleInstanceUnsafeFolder, path + " is not a private folder of this user");
  }
  return path;
}

platform::Result<sockaddr_un> socketAddress(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Equality is refused too, because the terminating zero needs a byte: with the 108 bytes Linux
  // gives sun_path, the longest path is 107.
  if (path.size() >= sizeof address.sun_path) {
    return singleInstanceError(kSingleInstancePathTooLong, "socket path too long: " + path);
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

// The user id comes from the kernel, not from anything the peer sends. A failed query counts as a
// stranger.
bool peerIsUs(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && credentials.uid == getuid();
}

bool isAcceptableURL(const std::string& bytes) {
  if (bytes.empty() || bytes.find('\0') != std::string::npos) return false;
  return platform::decodeText(platform::ByteView(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                              platform::TextEncoding::UTF8)
      .ok();
}

// send may take only part of the data, so the rest is offered again. MSG_NOSIGNAL turns a vanished
// reader into an error return instead of a SIGPIPE that would end the process.
bool writeAll(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    ssize_t written = send(fd, bytes, size, MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

// Prefers the runtime folder when it is absolute and private, else uses the temporary root with
// the user id in the name, such as "vurnmap-1000", so that users do not collide. If the runtime
// folder is fine but its subfolder is not, the error is returned rather than falling back.
platform::Result<std::string> singleInstanceSocketPath(const char* runtimeFolder, const std::string& temporaryRoot) {
  if (runtimeFolder && runtimeFolder[0] == '/' && isPrivateFolder(runtimeFolder)) {
    auto folder = privateFolder(std::string(runtimeFolder) + "/" + kFolderName);
    if (folder) return *folder + "/" + kSocketName;
    return folder.error();
  }
  if (runtimeFolder && runtimeFolder[0]) {
    platform::logf(platform::LogLevel::Warning, kSingleInstanceTag, "$XDG_RUNTIME_DIR is not a private folder; using %s",
                   temporaryRoot.c_str());
  }
  auto folder = privateFolder(temporaryRoot + "/" + kFolderName + "-" + std::to_string(getuid()));
  if (!folder) return folder.error();
  return *folder + "/" + kSocketName;
}

platform::Result<std::string> singleInstanceSocketPath() { return singleInstanceSocketPath(std::getenv("XDG_RUNTIME_DIR")); }

ForwardResult forwardLaunchURL(const std::string& socketPath, std::string_view url) {
  auto address = socketAddress(socketPath);
  if (!address) return ForwardResult::NoInstance;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return ForwardResult::NoInstance;
  // Until a connection stands, failures mean NoInstance; after that, everything except a 'Y' is
  // Refused, including a timeout or a sender cut off midway.
  ForwardResult result = ForwardResult::Refused;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(sockaddr_un)) != 0) {
    result = ForwardResult::NoInstance;
  } else if (!peerIsUs(fd)) {
    platform::logf(platform::LogLevel::Warning, kSingleInstanceTag, "the socket's owner is not this user; not forwarding");
  } else if (writeAll(fd, url.data(), url.size()) && shutdown(fd, SHUT_WR) == 0) {
    pollfd ready{fd, POLLIN, 0};
    char answer = 0;
    if (poll(&ready, 1, kExchangeTimeoutMs) == 1 && recv(fd, &answer, 1, 0) == 1 && answer == 'Y') {
      result = ForwardResult::Delivered;
    }
  }
  close(fd);
  return result;
}

// What the listener keeps for one sender until finish: its run-loop source, the bytes received so
// far and the timer that drops it.
struct LaunchURLListener::Connection {
  platform::FdSourceId source = 0;
  std::string bytes;
  platform::PerformHandle deadline;
};

platform::Result<std::unique_ptr<LaunchURLListener>> LaunchURLListener::listen(const std::string& socketPath,
                                                                             platform::RunLoop loop, Handler handler) {
  auto address = socketAddress(socketPath);
  if (!address) return address.error();
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return platform::posixError(errno, "cannot create the instance socket");
  auto bindSocket = [&] { return bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(sockaddr_un)) == 0; };
  bool bound = bindSocket();
  if (!bound && errno == EADDRINUSE) {
    // A live instance answers a connection; a socket left by a dead one is refused and replaced.
    int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The probe connects and closes without sending, so a live instance sees an empty URL and
    // refuses it without calling its handler.
    bool alive = probe >= 0 && connect(probe, reinterpret_cast<const sockaddr*>(&*address), sizeof(sockaddr_un)) == 0;
    if (probe >= 0) close(probe);
    struct stat info {};
    if (alive) {
      close(fd);
      return singleInstanceError(kSingleInstanceAlreadyRunning, "another instance listens on " + socketPath);
    }
    // Only a socket is removed; any other kind of file at this path is left alone and the listen
    // fails.
    if (lstat(socketPath.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) {
      unlink(socketPath.c_str());
      bound = bindSocket();
    }
  }
  if (!bound || ::listen(fd, 8) != 0) {
    // Saved first, because close may overwrite errno.
    int error = errno;
    close(fd);
    return platform::posixError(error, "cannot listen on " + socketPath);
  }
  return std::unique_ptr<LaunchURLListener>(new LaunchURLListener(socketPath, fd, std::move(loop), std::move(handler)));
}

LaunchURLListener::LaunchURLListener(std::string path, int fd, platform::RunLoop loop, Handler handler)
    : path_(std::move(path)), fd_(fd), loop_(std::move(loop)), handler_(std::move(handler)) {
  source_ = loop_.addFdSource(fd_, platform::FdReadable, [this](int, unsigned) { accept(); });
}

// The listening source goes first so that no new sender comes in; senders still connected are
// answered 'N'. Removing the socket file lets the next start bind without probing.
LaunchURLListener::~LaunchURLListener() {
  loop_.removeFdSource(source_);
  loop_.cancelPerforms(this);
  while (!connections_.empty()) finish(connections_.begin()->first, false);
  close(fd_);
  unlink(path_.c_str());
}

void LaunchURLListener::accept() {
  // On Linux an accepted socket does not inherit the listener's non-blocking mode, so it is
  // requested again here.
  int fd = accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return;
  if (!peerIsUs(fd)) {
    platform::logf(platform::LogLevel::Warning, kSingleInstanceTag, "refusing a launch URL from another user");
    close(fd);
    return;
  }
  auto connection = std::make_unique<Connection>();
  connection->source = loop_.addFdSource(fd, platform::FdReadable, [this](int ready, unsigned) { read(ready); });
  // A sender that neither finishes nor goes away is dropped.
  connection->deadline = loop_.performAfterDelay(this, kConnectionLifetimeSeconds, [this, fd] {
    platform::logf(platform::LogLevel::Warning, kSingleInstanceTag, "dropping a launch-URL sender that took too long");
    finish(fd, false);
  });
  connections_[fd] = std::move(connection);
}

// Runs whenever a sender's socket is readable. Data is appended and awaits the next call; a count
// of 0 means the sender has closed its writing side and the URL is complete.
void LaunchURLListener::read(int fd) {
  auto found = connections_.find(fd);
  if (found == connections_.end()) return;
  Connection& connection = *found->second;
  char buffer[4096];
  ssize_t count = recv(fd, buffer, sizeof buffer, 0);
  if (count < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (count < 0) {
    finish(fd, false);
    return;
  }
  if (count > 0) {
    connection.bytes.append(buffer, static_cast<size_t>(count));
    // Tested after each chunk, so a sender can make the buffer hold at most 8192 + 4096 bytes. A
    // URL of exactly 8192 bytes is still accepted.
    if (connection.bytes.size() > kMaxLaunchURLLength) {
      platform::logf(platform::LogLevel::Warning, kSingleInstanceTag, "refusing a launch URL longer than %zu bytes",
                     kMaxLaunchURLLength);
      // finish destroys the Connection, so the reference to it must not be used afterwards.
      finish(fd, false);
    }
    return;
  }
  // The sender is done.
  if (!isAcceptableURL(connection.bytes)) {
    platform::logf(platform::LogLevel::Warning, kSingleInstanceTag, "refusing a launch URL that is empty or not UTF-8 text");
    finish(fd, false);
    return;
  }
  // Moved into a local so that the text stays valid even if the connection is finished while the
  // handler runs.
  const std::string url = std::move(connection.bytes);
  const bool opened = handler_(url);
  if (!opened) platform::logf(platform::LogLevel::Warning, kSingleInstanceTag, "the application refused the launch URL");
  finish(fd, opened);
}

// The one way a connection ends. A second call for the same descriptor finds no entry and does
// nothing, so the deadline and read cannot both close it.
void LaunchURLListener::finish(int fd, bool accepted) {
  auto found = connections_.find(fd);
  if (found == connections_.end()) return;
  loop_.removeFdSource(found->second->source);
  // Source and timer go before the descriptor is closed, since its number may be reused and a late
  // timer would then drop a different sender.
  found->second->deadline.cancel();
  connections_.erase(found);
  // The answer is sent without waiting and its result ignored: the sender may be gone, and the run
  // loop must not block on it.
  char answer = accepted ? 'Y' : 'N';
  (void)send(fd, &answer, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
  close(fd);
}
