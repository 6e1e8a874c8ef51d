/*
 * Whole-file operations over POSIX calls and std::filesystem, which report failures as Error or
 * Status values instead of throwing. Reading holds its descriptor in an owner that closes it on
 * every return, while atomic writing is handed to ReplacingFileWriter as a write followed by a
 * commit.
 */
#include "platform/foundation/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/foundation/file_error.hpp"
#include "platform/foundation/replacing_file_writer.hpp"

namespace platform {
namespace {

// Sole owner of a descriptor; copying is deleted because two owners would close the same number
// twice. Any negative value means none, and 0 is a valid descriptor.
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
    // Forgotten even if the close failed, so the destructor does not close a number that may since
    // have been reused.
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};


}  // namespace

Result<Data> readFile(const std::filesystem::path& path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return detail::fileError(errno, "cannot open", path);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return detail::fileError(errno, "cannot inspect", path);
  // Opening a folder read-only succeeds, so it is turned away here with EISDIR.
  if (S_ISDIR(info.st_mode)) return detail::fileError(EISDIR, "cannot read", path);
  Data bytes;
  // The size is only a hint: the loop reads to the end, so a file that grows or reports size 0 is
  // still read.
  bytes.reserve(info.st_size > 0 ? static_cast<size_t>(info.st_size) : 0);
  uint8_t buffer[65536];
  for (;;) {
    ssize_t n = ::read(file.get(), buffer, sizeof(buffer));
    if (n < 0) {
      // A signal interrupted the read before any bytes arrived; try again.
      if (errno == EINTR) continue;
      return detail::fileError(errno, "cannot read", path);
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  return bytes;
}

Status writeFileAtomically(const std::filesystem::path& path, ByteView bytes) {
  ReplacingFileWriter writer(path);
  if (Status written = writer.write(bytes); !written) return written;
  return writer.commit();
}

Status removeItem(const std::filesystem::path& path) {
  std::error_code error;
  // symlink_status does not follow links, so a dangling link counts as present and the link itself
  // is removed.
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
    return detail::fileError(ENOENT, "cannot remove", path);
  }
  std::filesystem::remove_all(path, error);
  if (error) return detail::fileError(error.value(), "cannot remove", path);
  return {};
}

Status moveFileDurably(const std::filesystem::path& source, const std::filesystem::path& destination) {
  if (::rename(source.c_str(), destination.c_str()) != 0) return detail::fileError(errno, "cannot move", source);
  // A bare file name has no parent path; its folder is the current one.
  const std::filesystem::path folder = destination.has_parent_path() ? destination.parent_path() : ".";
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return detail::fileError(errno, "cannot open folder", folder);
  const bool synced = ::fsync(fd) == 0;
  // Saved before close, which may overwrite errno.
  const int syncError = errno;
  ::close(fd);
  if (!synced) return detail::fileError(syncError, "cannot flush folder", folder);
  return {};
}

Status createDirectory(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) return detail::fileError(error.value(), "cannot create folder", path);
  // Success requires a folder at the path, not merely the absence of an error.
  if (!std::filesystem::is_directory(path, error)) return detail::fileError(ENOTDIR, "cannot create folder", path);
  return {};
}

bool fileExists(const std::filesystem::path& path) {
  // Follows links, so a dangling link gives false; the error overload keeps a failed lookup from
  // throwing.
  std::error_code error;
  return std::filesystem::exists(path, error);
}

}  // namespace platform
