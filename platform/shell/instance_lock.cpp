/*
 * Takes an exclusive flock on a file in the sandbox root without waiting for it. The descriptor
 * then belongs to the returned object, whose destructor closes it and so frees the lock; the file
 * itself stays.
 */
#include "platform/shell/instance_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace platform {
namespace {

constexpr const char* kLockFileName = "instance.lock";

Error lockError(int64_t code, std::string description) {
  return Error{std::string(kInstanceLockErrorDomain), code, std::move(description), Value()};
}

}  // namespace

Result<std::unique_ptr<InstanceLock>> InstanceLock::take(const std::filesystem::path& sandboxRoot) {
  const std::filesystem::path path = sandboxRoot / kLockFileName;
  // Close-on-exec matters: a program started from here would otherwise inherit the descriptor and
  // keep the lock after this process ends.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return lockError(kInstanceLockUnavailable, "cannot open " + path.string() + ": " + std::strerror(errno));
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    // Kept before close(), which may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return lockError(kInstanceLockHeld, "another instance runs on " + sandboxRoot.string());
    return lockError(kInstanceLockUnavailable, "cannot lock " + path.string() + ": " + std::strerror(error));
  }
  return std::unique_ptr<InstanceLock>(new InstanceLock(fd));
}

InstanceLock::~InstanceLock() { ::close(fd_); }

}  // namespace platform
