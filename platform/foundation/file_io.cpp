#include "platform/foundation/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"

namespace platform {
namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  bool valid() const { return fd_ >= 0; }
  // Closes now and reports the close's own failure (a late write error on some file systems).
  int close() {
    int result = fd_ >= 0 ? ::close(fd_) : 0;
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

struct HookState {
  std::mutex mutex;
  AtomicWriteHook hook;
};

HookState& hookState() {
  static NeverDestroyed<HookState> state;
  return state.get();
}

bool continueAfter(AtomicWriteStep step, const std::filesystem::path& destination) {
  AtomicWriteHook hook;
  {
    std::lock_guard lock(hookState().mutex);
    hook = hookState().hook;
  }
  return !hook || hook(step, destination);
}

Error errorFromErrno(int errorNumber, std::string_view what, const std::filesystem::path& path) {
  std::string description(what);
  description += " ";
  description += path.string();
  description += ": ";
  description += std::strerror(errorNumber);
  return posixError(errorNumber, std::move(description));
}

Status writeAll(int fd, ByteView bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return posixError(errno, std::strerror(errno));
    }
    written += static_cast<size_t>(n);
  }
  return {};
}

std::string temporaryName(const std::filesystem::path& destination) {
  static std::atomic<unsigned> counter{0};
  return "." + destination.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
         std::to_string(counter.fetch_add(1));
}

// Removes a named temporary unless it was handed over to the destination.
class TemporaryName {
 public:
  TemporaryName(int folderFd, std::string name) : folderFd_(folderFd), name_(std::move(name)) {}
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;
  ~TemporaryName() {
    if (!name_.empty()) ::unlinkat(folderFd_, name_.c_str(), 0);
  }
  const std::string& name() const { return name_; }
  void adopt(std::string name) { name_ = std::move(name); }
  void release() { name_.clear(); }

 private:
  int folderFd_;
  std::string name_;
};

}  // namespace

void setAtomicWriteHookForTesting(AtomicWriteHook hook) {
  std::lock_guard lock(hookState().mutex);
  hookState().hook = std::move(hook);
}

Result<Data> readFile(const std::filesystem::path& path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return errorFromErrno(errno, "cannot open", path);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return errorFromErrno(errno, "cannot inspect", path);
  if (S_ISDIR(info.st_mode)) return errorFromErrno(EISDIR, "cannot read", path);
  Data bytes;
  bytes.reserve(info.st_size > 0 ? static_cast<size_t>(info.st_size) : 0);
  uint8_t buffer[65536];
  for (;;) {
    ssize_t n = ::read(file.get(), buffer, sizeof(buffer));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errorFromErrno(errno, "cannot read", path);
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  return bytes;
}

Status writeFileAtomically(const std::filesystem::path& path, ByteView bytes) {
  if (path.filename().empty()) return errorFromErrno(EINVAL, "no file name in", path);
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  FileDescriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folderFd.valid()) return errorFromErrno(errno, "cannot open folder", folder);

  struct stat existing {};
  bool replacing = ::stat(path.c_str(), &existing) == 0;

  // An unnamed temporary vanishes by itself if the process dies before it is linked in.
  FileDescriptor temporary(::openat(folderFd.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  std::string fallbackName;
  if (!temporary.valid()) {
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      return errorFromErrno(errno, "cannot create a temporary for", path);
    }
    fallbackName = temporaryName(path);
    temporary.reset(::openat(folderFd.get(), fallbackName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!temporary.valid()) return errorFromErrno(errno, "cannot create a temporary for", path);
  }
  TemporaryName named(folderFd.get(), fallbackName);

  if (replacing && ::fchmod(temporary.get(), existing.st_mode & 07777) != 0) {
    return errorFromErrno(errno, "cannot set permissions for", path);
  }
  if (!continueAfter(AtomicWriteStep::TemporaryCreated, path)) return errorFromErrno(EIO, "cannot write", path);
  if (Status written = writeAll(temporary.get(), bytes); !written) {
    return errorFromErrno(static_cast<int>(written.error().code), "cannot write", path);
  }
  if (!continueAfter(AtomicWriteStep::TemporaryWritten, path)) return errorFromErrno(EIO, "cannot write", path);
  if (::fsync(temporary.get()) != 0) return errorFromErrno(errno, "cannot flush", path);
  if (!continueAfter(AtomicWriteStep::TemporarySynced, path)) return errorFromErrno(EIO, "cannot flush", path);

  if (fallbackName.empty()) {
    // Give the unnamed temporary a name next to the destination, for the rename.
    std::string procPath = "/proc/self/fd/" + std::to_string(temporary.get());
    std::string linkName = temporaryName(path);
    if (::linkat(AT_FDCWD, procPath.c_str(), folderFd.get(), linkName.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      return errorFromErrno(errno, "cannot link the temporary for", path);
    }
    named.adopt(linkName);
  }
  if (temporary.close() != 0) return errorFromErrno(errno, "cannot close the temporary for", path);
  if (::renameat(folderFd.get(), named.name().c_str(), folderFd.get(), path.filename().c_str()) != 0) {
    return errorFromErrno(errno, "cannot replace", path);
  }
  named.release();
  // From here on the new contents are in place; a failure only means they may not be durable yet.
  if (!continueAfter(AtomicWriteStep::Renamed, path)) return errorFromErrno(EIO, "cannot flush the folder of", path);
  if (::fsync(folderFd.get()) != 0) return errorFromErrno(errno, "cannot flush the folder of", path);
  return {};
}

Status removeItem(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
    return errorFromErrno(ENOENT, "cannot remove", path);
  }
  std::filesystem::remove_all(path, error);
  if (error) return errorFromErrno(error.value(), "cannot remove", path);
  return {};
}

Status createDirectory(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) return errorFromErrno(error.value(), "cannot create folder", path);
  if (!std::filesystem::is_directory(path, error)) return errorFromErrno(ENOTDIR, "cannot create folder", path);
  return {};
}

bool fileExists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

}  // namespace platform
