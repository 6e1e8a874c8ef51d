#pragma once
// A whole file mapped read-only into memory for as long as the object lives.
// Any thread; the bytes never change while mapped (the file is opened read-only, MAP_PRIVATE).
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace platform {

class MappedFile {
 public:
  // Nothing when the file cannot be opened or mapped. An empty file maps to no bytes.
  static std::unique_ptr<MappedFile> open(const std::string& path);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  std::span<const uint8_t> bytes() const { return {data_, size_}; }

 private:
  MappedFile(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  const uint8_t* data_;
  size_t size_;
};

}  // namespace platform
