/*
 * Reads and replaces whole files, and tests, creates and removes directories. A write holds one
 * lock while it fills a temporary, syncs, closes and renames it, telling an optional hook how far
 * it has come; a failure after the open unlinks the temporary. Tree removal goes depth first,
 * emptying each directory before trying to remove it.
 */
#include "streetview/engine/sv_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

std::vector<uint8_t> SVReadFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return bytes;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    const long size = std::ftell(file);
    if (size > 0 && std::fseek(file, 0, SEEK_SET) == 0) {
      bytes.resize(static_cast<size_t>(size));
      // A short read drops everything, so callers never get part of a file; a file of zero bytes
      // gives the same result as a failure.
      if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) bytes.clear();
    }
  }
  std::fclose(file);
  return bytes;
}

namespace {
// Writers of one path share a temporary name and would truncate each other's bytes, so the lock
// spans open to rename. The hook runs under it too and must not start a write itself.
std::mutex writeLock;
void (*writeHook)(int) = nullptr;
void reached(int step) {
  if (writeHook) writeHook(step);
}
}  // namespace

void SVSetWriteHookForTesting(void (*hook)(int step)) { writeHook = hook; }

bool SVWriteFileAtomically(const std::string& path, const uint8_t* data, size_t length) {
  std::lock_guard lock(writeLock);
  const std::string temporary = path + ".part";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return false;
  reached(SVWriteOpened);
  bool ok = true;
  size_t written = 0;
  while (ok && written < length) {
    const ssize_t n = ::write(fd, data + written, length - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else written += static_cast<size_t>(n);
  }
  reached(SVWriteWritten);
  // The bytes must be on disk before the rename, or a power cut could leave the final name on an
  // incomplete file.
  ok = ok && ::fsync(fd) == 0;
  // close comes first in the expression so that the descriptor is released even when an earlier
  // step failed.
  ok = (::close(fd) == 0) && ok;
  reached(SVWriteSynced);
  if (ok && std::rename(temporary.c_str(), path.c_str()) == 0) {
    reached(SVWriteRenamed);
    return true;
  }
  ::unlink(temporary.c_str());
  return false;
}

bool SVIsDirectory(const std::string& path) {
  DIR* directory = ::opendir(path.c_str());
  if (!directory) return false;
  ::closedir(directory);
  return true;
}

// Creates one level only; false also when the path already exists.
bool SVMakeDirectory(const std::string& path) { return ::mkdir(path.c_str(), 0755) == 0; }

void SVRemoveTree(const std::string& path) {
  // A link in place of a directory is removed itself; what it points at is left alone.
  struct stat self {};
  if (::lstat(path.c_str(), &self) == 0 && !S_ISDIR(self.st_mode)) {
    ::unlink(path.c_str());
    return;
  }
  if (DIR* directory = ::opendir(path.c_str())) {
    while (const dirent* entry = ::readdir(directory)) {
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      std::string child = path;
      if (child.empty() || child.back() != '/') child += '/';
      child += entry->d_name;
      struct stat status {};
      if (::lstat(child.c_str(), &status) != 0) {
        std::fprintf(stderr, "%s\n", child.c_str());
        continue;
      }
      // lstat reports a link to a directory as a link, so it is unlinked here instead of being
      // descended into.
      if (S_ISDIR(status.st_mode)) {
        SVRemoveTree(child);
      } else {
        ::unlink(child.c_str());
      }
    }
    ::closedir(directory);
  }
  ::rmdir(path.c_str());
}

bool SVIsSafeName(const char* name) {
  if (!name || !*name) return false;
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  return std::strchr(name, '/') == nullptr;
}
