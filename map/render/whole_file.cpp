/*
 * Measures a file by seeking to its end, then reads it with one call into a local buffer that
 * replaces the caller's vector only after a full read, so a failure leaves it unchanged.
 */
#include "map/render/whole_file.hpp"

#include "map/render/map_file.hpp"

bool readWholeFile(const std::string& path, std::vector<uint8_t>& out, uint64_t limit) {
  MapFile file = map_file_open(path.c_str(), "rb");
  if (!file) return false;
  if (map_file_seek(file.get(), 0, SEEK_END) != 0) return false;
  const int64_t size = map_file_tell(file.get());
  if (size < 0 || static_cast<uint64_t>(size) > limit || map_file_seek(file.get(), 0, SEEK_SET) != 0) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (map_file_read(bytes.data(), bytes.size(), file.get()) != bytes.size()) return false;
  out = std::move(bytes);
  return true;
}
