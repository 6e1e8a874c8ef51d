#pragma once
// The input cursor of one decoding. The bytes are not owned and must outlive the reader;
// the cursor only moves forward and never past the end. One thread at a time.
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/serialization/vsx_message.hpp"

namespace vsx {

template <class Copy>
class BufferReader {
 public:
  using CopyTraits = Copy;

  BufferReader() = default;
  BufferReader(const char* data, size_t length) { reset(data, length); }

  // Places the reader over a complete input with the cursor at 0.
  void reset(const char* data, size_t length) {
    if (length > std::numeric_limits<uint32_t>::max()) {
      vsxRaise<typename Copy::DecodeError>("input too large, size: %zu", length);
    }
    buffer_ = data;
    length_ = static_cast<uint32_t>(length);
    cursor_ = 0;
  }

  // Copies count bytes from cursor + offset without moving the cursor, or raises the overflow
  // error and copies nothing when the input is too short.
  void peekBuf(void* destination, unsigned long count, unsigned long offset = 0) const {
    requireAvailable(static_cast<uint64_t>(offset) + count);
    if (count > 0) std::memcpy(destination, buffer_ + cursor_ + offset, count);
  }

  uint32_t length() const { return length_; }
  uint32_t cursor() const { return cursor_; }
  uint32_t remaining() const { return length_ - cursor_; }

 protected:
  void requireAvailable(uint64_t count) const {
    if (static_cast<uint64_t>(cursor_) + count > length_) raiseOverflow();
  }

  [[noreturn]] void raiseOverflow() const {
    vsxRaise<typename Copy::DecodeError>("buffer overflow when peekBuf, over %u.", length_);
  }

  void advance(uint64_t count) {
    requireAvailable(count);
    cursor_ += static_cast<uint32_t>(count);
  }

  const char* current() const { return buffer_ + cursor_; }

  uint8_t peekByte(uint32_t offset) const {
    requireAvailable(static_cast<uint64_t>(offset) + 1);
    return static_cast<uint8_t>(buffer_[cursor_ + offset]);
  }

  // Reads a big-endian number and moves past it.
  template <class Unsigned>
  Unsigned takeBigEndian() {
    constexpr uint32_t size = sizeof(Unsigned);
    requireAvailable(size);
    const auto* in = reinterpret_cast<const uint8_t*>(buffer_ + cursor_);
    Unsigned value = 0;
    for (uint32_t i = 0; i < size; ++i) value = static_cast<Unsigned>((value << 8) | in[i]);
    cursor_ += size;
    return value;
  }

 private:
  const char* buffer_ = nullptr;
  uint32_t length_ = 0;
  uint32_t cursor_ = 0;
};

}  // namespace vsx
