#pragma once
// The output buffer of one encoding: bytes are only ever appended.
// One thread at a time; a writer serves one encoding (or is cleared and reused).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "core/serialization/vsx_message.hpp"

namespace vsx {

template <class Copy>
class BufferWriter {
 public:
  using CopyTraits = Copy;

  BufferWriter() = default;
  BufferWriter(BufferWriter&&) noexcept = default;
  BufferWriter& operator=(BufferWriter&&) noexcept = default;

  // Makes room for n bytes in all; growing doubles past n so appends stay amortised O(1).
  void reserve(unsigned long n) {
    if (n > std::numeric_limits<uint32_t>::max()) {
      // Lengths travel as unsigned 32-bit numbers; a larger encoding could not be framed.
      vsxRaise<typename Copy::InvalidValueError>("encoding too large, size: %lu", n);
    }
    if (capacity_ >= n) return;
    const uint64_t grown = std::min<uint64_t>(2 * static_cast<uint64_t>(n),
                                              std::numeric_limits<uint32_t>::max());
    auto bigger = std::make_unique_for_overwrite<char[]>(grown);
    if (length_ > 0) std::memcpy(bigger.get(), buffer_.get(), length_);
    buffer_ = std::move(bigger);
    capacity_ = static_cast<uint32_t>(grown);
  }

  void append(const void* bytes, size_t count) {
    if (count == 0) return;
    reserve(static_cast<uint64_t>(length_) + count);
    std::memcpy(buffer_.get() + length_, bytes, count);
    length_ += static_cast<uint32_t>(count);
  }

  void appendByte(uint8_t byte) {
    reserve(static_cast<unsigned long>(length_) + 1);
    buffer_[length_++] = static_cast<char>(byte);
  }

  // Writes value big-endian, most significant byte first.
  template <class Unsigned>
  void appendBigEndian(Unsigned value) {
    constexpr size_t size = sizeof(Unsigned);
    reserve(static_cast<unsigned long>(length_) + size);
    char* out = buffer_.get() + length_;
    for (size_t i = 0; i < size; ++i) {
      out[i] = static_cast<char>(static_cast<uint8_t>(value >> (8 * (size - 1 - i))));
    }
    length_ += static_cast<uint32_t>(size);
  }

  const char* data() const { return buffer_.get(); }
  uint32_t length() const { return length_; }
  uint32_t capacity() const { return capacity_; }

  // Empties the buffer and keeps its array for the next encoding.
  void clear() { length_ = 0; }

  std::vector<char> bytes() const {
    return length_ == 0 ? std::vector<char>() : std::vector<char>(data(), data() + length_);
  }

 private:
  std::unique_ptr<char[]> buffer_;
  uint32_t length_ = 0;
  uint32_t capacity_ = 0;
};

}  // namespace vsx
