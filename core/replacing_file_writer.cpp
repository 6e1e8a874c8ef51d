/*
 * The constructor opens the temporary file, write appends to it, and commit or discard ends its
 * life. The state is fd_ and temporaryPath_: once fd_ is -1, write and commit return false, and an
 * empty temporaryPath_ leaves discard nothing to remove.
 */
#include "core/replacing_file_writer.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

ReplacingFileWriter::ReplacingFileWriter(std::string destination) : destination_(std::move(destination)) {
  const size_t slash = destination_.rfind('/');
  // Sharing the destination's folder keeps both names on one file system, as rename needs:
  // "a/b.zip" gives "a/.partial.XXXXXX".
  const std::string folder = slash == std::string::npos ? std::string() : destination_.substr(0, slash + 1);
  std::string pattern = folder + ".partial.XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  fd_ = ::mkostemp(buffer.data(), O_CLOEXEC);
  if (fd_ >= 0) temporaryPath_ = buffer.data();
}

ReplacingFileWriter::~ReplacingFileWriter() { discard(); }

bool ReplacingFileWriter::write(std::span<const uint8_t> bytes) {
  if (fd_ < 0) return false;
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A single call may take only part of the bytes, so the rest goes round again.
    bytes = bytes.subspan(size_t(written));
  }
  return true;
}

bool ReplacingFileWriter::commit() {
  if (fd_ < 0) return false;
  // mkostemp makes the file private; an extracted file gets the ordinary permissions.
  ::fchmod(fd_, 0644);
  // close can report a delayed write error, so its result is checked before the rename.
  const bool closed = ::close(fd_) == 0;
  fd_ = -1;
  if (!closed || ::rename(temporaryPath_.c_str(), destination_.c_str()) != 0) {
    ::unlink(temporaryPath_.c_str());
    temporaryPath_.clear();
    return false;
  }
  temporaryPath_.clear();
  return true;
}

void ReplacingFileWriter::discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temporaryPath_.empty()) {
    ::unlink(temporaryPath_.c_str());
    temporaryPath_.clear();
  }
}
