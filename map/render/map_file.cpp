/*
 * Wraps stdio and POSIX calls so that lengths are in bytes and offsets are 64-bit.
 */
#include "map/render/map_file.hpp"

#include <unistd.h>

MapFile map_file_open(const char* path, const char* mode) { return MapFile(std::fopen(path, mode)); }

size_t map_file_read(void* buffer, size_t length, std::FILE* file) { return std::fread(buffer, 1, length, file); }

size_t map_file_write(const void* bytes, size_t length, std::FILE* file) {
  return std::fwrite(bytes, 1, length, file);
}

int map_file_flush(std::FILE* file) { return std::fflush(file); }

int map_file_sync(std::FILE* file) {
  // fsync covers only what the kernel already holds, so stdio's own buffer must be flushed first;
  // a failed flush returns -1 without syncing.
  if (std::fflush(file) != 0) return -1;
  return ::fsync(fileno(file));
}

int map_file_seek(std::FILE* file, int64_t offset, int whence) {
  return fseeko(file, static_cast<off_t>(offset), whence);
}

int64_t map_file_tell(std::FILE* file) { return static_cast<int64_t>(ftello(file)); }
