#pragma once
// The output buffer of one encoding: bytes are only ever appended.
// One thread at a time; a writer serves one encoding (or is cleared and reused).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "core/serialization/vsx_message.hpp"

namespace vsx {

template <class Copy>
class BufferWriter {
 public:
  using CopyTraits = Copy;

  BufferWriter() = default;
  // Writes into the memory of storage (its contents are dropped), so that an encoding can land in
  // a caller's vector, and reuse its capacity, without another copy.
  explicit BufferWriter(std::vector<char>&& storage) : buffer_(std::move(storage)) {
    buffer_.resize(buffer_.capacity());
  }
  BufferWriter(BufferWriter&&) noexcept = default;
  BufferWriter& operator=(BufferWriter&&) noexcept = default;

  // Makes room for n bytes in all; growing doubles past n so appends stay amortised O(1).
  void reserve(unsigned long n) {
    if (n > std::numeric_limits<uint32_t>::max()) {
      // Lengths travel as unsigned 32-bit numbers; a larger encoding could not be framed.
      vsxRaise<typename Copy::InvalidValueError>("encoding too large, size: %lu", n);
    }
    if (buffer_.size() >= n) return;
    buffer_.resize(std::min<uint64_t>(2 * static_cast<uint64_t>(n), std::numeric_limits<uint32_t>::max()));
  }

  void append(const void* bytes, size_t count) {
    if (count == 0) return;
    reserve(static_cast<uint64_t>(length_) + count);
    std::memcpy(buffer_.data() + length_, bytes, count);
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
    char* out = buffer_.data() + length_;
    for (size_t i = 0; i < size; ++i) {
      out[i] = static_cast<char>(static_cast<uint8_t>(value >> (8 * (size - 1 - i))));
    }
    length_ += static_cast<uint32_t>(size);
  }

  const char* data() const { return buffer_.data(); }
  uint32_t length() const { return length_; }
  uint32_t capacity() const { return static_cast<uint32_t>(buffer_.size()); }

  // Empties the buffer and keeps its memory for the next encoding.
  void clear() { length_ = 0; }

  std::vector<char> bytes() const { return std::vector<char>(data(), data() + length_); }

  // Hands the written bytes over without copying them; the writer is empty afterwards.
  std::vector<char> release() {
    buffer_.resize(length_);
    length_ = 0;
    return std::move(buffer_);
  }

 private:
  std::vector<char> buffer_;  // its size is the capacity; the first length_ bytes are written
  uint32_t length_ = 0;
};

}  // namespace vsx
