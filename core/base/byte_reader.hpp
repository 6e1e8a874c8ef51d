#pragma once
// Little-endian reads over an untrusted byte span. Every read checks the remaining length; a
// read past the end fails and leaves the reader marked bad, so a parser can read a whole record
// and test once. A reader borrows the bytes; one thread at a time.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/base/endian.hpp"

class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes, size_t offset = 0)
      : bytes_(bytes), offset_(offset), ok_(offset <= bytes.size()) {}

  bool ok() const { return ok_; }
  size_t offset() const { return offset_; }
  size_t remaining() const { return ok_ ? bytes_.size() - offset_ : 0; }

  bool seek(size_t offset) {
    if (offset > bytes_.size()) return ok_ = false;
    offset_ = offset;
    return true;
  }
  bool skip(size_t count) {
    if (count > remaining()) return ok_ = false;
    offset_ += count;
    return true;
  }
  uint8_t u8() { return static_cast<uint8_t>(read(1)); }
  uint16_t u16() { return static_cast<uint16_t>(read(2)); }
  uint32_t u24() { return static_cast<uint32_t>(read(3)); }
  uint32_t u32() { return static_cast<uint32_t>(read(4)); }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  int16_t i16() { return static_cast<int16_t>(u16()); }
  int8_t i8() { return static_cast<int8_t>(u8()); }
  // A view of the next count bytes; empty and bad when they are not all there.
  std::span<const uint8_t> bytes(size_t count) {
    if (count > remaining()) {
      ok_ = false;
      return {};
    }
    auto view = bytes_.subspan(offset_, count);
    offset_ += count;
    return view;
  }

 private:
  uint64_t read(size_t width) {
    if (width > remaining()) {
      ok_ = false;
      return 0;
    }
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) value |= uint64_t{bytes_[offset_ + i]} << (8 * i);
    offset_ += width;
    return value;
  }

  std::span<const uint8_t> bytes_;
  size_t offset_;
  bool ok_;
};
