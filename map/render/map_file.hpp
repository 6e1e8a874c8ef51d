#pragma once
// The thin stdio layer through which every map data file is read and written. Each call maps
// one-to-one onto its stdio function and returns its result; MapFile closes itself. Any thread,
// one user per file.
#include <cstdint>
#include <cstdio>
#include <memory>

struct MapFileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using MapFile = std::unique_ptr<std::FILE, MapFileCloser>;

MapFile map_file_open(const char* path, const char* mode);
size_t map_file_read(void* buffer, size_t length, std::FILE* file);
size_t map_file_write(const void* bytes, size_t length, std::FILE* file);
int map_file_flush(std::FILE* file);
// Flushes, then waits until the bytes are on the disk (0 on success).
int map_file_sync(std::FILE* file);
int map_file_seek(std::FILE* file, int64_t offset, int whence);
int64_t map_file_tell(std::FILE* file);
