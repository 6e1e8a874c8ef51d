/*
 * Writes new contents for a file into a temporary in the same folder, then swaps it in with a
 * rename. The constructor runs open(), write() appends, and commit() flushes, names, closes and
 * renames in that order, so a failure before the rename leaves the old file in place. The two
 * descriptors and temporaryName_ tell discard() what is left to clean up, while fail() keeps the
 * error in status_ for later calls to return. A process-wide hook runs between the steps and can
 * stop the work there.
 */
#include "platform/foundation/replacing_file_writer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "platform/foundation/file_error.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/temporary_files.hpp"

namespace platform {
namespace {

struct HookState {
  std::mutex mutex;
  AtomicWriteHook hook;
};

HookState& hookState() {
  static NeverDestroyed<HookState> state;
  return state.get();
}

// Copies the hook under the lock but calls it after the lock is released, so a hook can itself
// call setAtomicWriteHookForTesting without deadlock. With no hook set the answer is true; a hook
// returning false makes the caller fail with EIO.
bool continueAfter(AtomicWriteStep step, const std::filesystem::path& destination) {
  AtomicWriteHook hook;
  {
    std::lock_guard lock(hookState().mutex);
    hook = hookState().hook;
  }
  return !hook || hook(step, destination);
}

// A bare name such as "a.txt" has an empty parent path, which open() could not open, so it becomes
// ".".
std::filesystem::path folderOf(const std::filesystem::path& path) {
  std::filesystem::path folder = path.parent_path();
  return folder.empty() ? std::filesystem::path(".") : folder;
}

}  // namespace

void setAtomicWriteHookForTesting(AtomicWriteHook hook) {
  std::lock_guard lock(hookState().mutex);
  hookState().hook = std::move(hook);
}

ReplacingFileWriter::ReplacingFileWriter(std::filesystem::path destination) : destination_(std::move(destination)) {
  status_ = open();
}

// discard() goes first because its unlinkat needs folderFd_ still open.
ReplacingFileWriter::~ReplacingFileWriter() {
  discard();
  if (folderFd_ >= 0) ::close(folderFd_);
}

// Callers pass errno by value, so the close and unlink in discard() cannot change the number that
// is reported.
Status ReplacingFileWriter::fail(int errorNumber, std::string_view what) {
  discard();
  status_ = detail::fileError(errorNumber, what, destination_);
  return status_;
}

Status ReplacingFileWriter::open() {
  if (destination_.filename().empty()) return fail(EINVAL, "no file name in");
  const std::filesystem::path folder = folderOf(destination_);
  folderFd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd_ < 0) return detail::fileError(errno, "cannot open folder", folder);
  detail::removeStaleTemporariesAt(folderFd_, destination_.filename().string());

  // An unnamed temporary vanishes by itself if the process dies before it is linked in.
  fd_ = ::openat(folderFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    // These three errors are taken as "no O_TMPFILE here" and lead to a named temporary instead;
    // other errors end the open.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return fail(errno, "cannot create a temporary for");
    temporaryName_ = detail::temporaryNameFor(destination_.filename().string());
    fd_ = ::openat(folderFd_, temporaryName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0) {
      const int error = errno;
      // O_EXCL may have failed because the name exists, so the name is dropped to keep discard()
      // from unlinking a file this writer did not create.
      temporaryName_.clear();
      return fail(error, "cannot create a temporary for");
    }
  }
  // Without an existing destination fstatat fails and the temporary keeps 0666 less the umask, for
  // example 0644 under umask 022.
  struct stat existing {};
  if (::fstatat(folderFd_, destination_.filename().c_str(), &existing, 0) == 0 &&
      ::fchmod(fd_, existing.st_mode & 07777) != 0) {
    return fail(errno, "cannot set permissions for");
  }
  if (!continueAfter(AtomicWriteStep::TemporaryCreated, destination_)) return fail(EIO, "cannot write");
  return {};
}

Status ReplacingFileWriter::write(ByteView bytes) {
  if (!status_.ok()) return status_;
  if (!isOpen()) return detail::fileError(EBADF, "cannot write after committing", destination_);
  size_t written = 0;
  // A write may take only part of the bytes: if 4 of 10 go out, the next round starts at offset 4
  // with 6 left.
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno, "cannot write");
    }
    written += static_cast<size_t>(n);
  }
  if (!continueAfter(AtomicWriteStep::PartWritten, destination_)) return fail(EIO, "cannot write");
  return {};
}

Status ReplacingFileWriter::commit() {
  if (!status_.ok()) return status_;
  if (!isOpen()) return detail::fileError(EBADF, "cannot write after committing", destination_);
  if (!continueAfter(AtomicWriteStep::TemporaryWritten, destination_)) return fail(EIO, "cannot write");
  // The data must reach the disk before the rename, or a crash could leave the new name on
  // incomplete contents.
  if (::fsync(fd_) != 0) return fail(errno, "cannot flush");
  if (!continueAfter(AtomicWriteStep::TemporarySynced, destination_)) return fail(EIO, "cannot flush");

  if (temporaryName_.empty()) {
    // Give the unnamed temporary a name next to the destination, for the rename.
    const std::string procPath = "/proc/self/fd/" + std::to_string(fd_);
    std::string linkName = detail::temporaryNameFor(destination_.filename().string());
    // The /proc entry is a symbolic link; AT_SYMLINK_FOLLOW links the open file behind it, not the
    // link itself.
    if (::linkat(AT_FDCWD, procPath.c_str(), folderFd_, linkName.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      return fail(errno, "cannot link the temporary for");
    }
    temporaryName_ = std::move(linkName);
  }
  const int closed = ::close(fd_);
  // Cleared before the result is checked, so discard() does not close the same descriptor number
  // twice.
  fd_ = -1;
  // A late write error can surface only at the close on some file systems.
  if (closed != 0) return fail(errno, "cannot close the temporary for");
  if (!continueAfter(AtomicWriteStep::TemporaryNamed, destination_)) return fail(EIO, "cannot replace");
  if (::renameat(folderFd_, temporaryName_.c_str(), folderFd_, destination_.filename().c_str()) != 0) {
    return fail(errno, "cannot replace");
  }
  // The temporary name no longer exists after the rename, so a later failure leaves discard()
  // nothing to unlink.
  temporaryName_.clear();
  // From here on the new contents are in place; a failure only means they may not be durable yet.
  if (!continueAfter(AtomicWriteStep::Renamed, destination_)) return fail(EIO, "cannot flush the folder of");
  if (::fsync(folderFd_) != 0) return fail(errno, "cannot flush the folder of");
  return {};
}

// Resets each field it releases, so it can run again, as when the destructor follows fail().
void ReplacingFileWriter::discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temporaryName_.empty() && folderFd_ >= 0) {
    ::unlinkat(folderFd_, temporaryName_.c_str(), 0);
    temporaryName_.clear();
  }
}

}  // namespace platform
