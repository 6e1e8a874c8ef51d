#pragma once
// The engine's growable array of pointers or plain integers. Elements are not owned: whoever
// stores a pointer frees it. New slots are always zero-filled, which the engine relies on when
// it grows an array by writing past its end. Not thread-safe; each owner guards its own arrays.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

template <typename T>
class CQArray {
  static_assert(std::is_trivially_copyable_v<T>, "CQArray holds pointers or plain values");

 public:
  CQArray() = default;
  CQArray(const CQArray&) = delete;
  CQArray& operator=(const CQArray&) = delete;

  int32_t size() const { return size_; }
  int32_t capacity() const { return capacity_; }
  int32_t growBy() const { return growBy_; }
  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }
  T& operator[](int32_t index) { return data_[index]; }
  const T& operator[](int32_t index) const { return data_[index]; }

  // growBy >= 0 replaces the stored step; a negative growBy keeps it.
  void SetSize(int32_t newSize, int32_t growBy = -1) {
    if (newSize < 0) return;
    if (growBy >= 0) growBy_ = growBy;
    if (newSize == 0) {
      data_.reset();
      size_ = capacity_ = 0;
      return;
    }
    if (!data_) {
      const int32_t newCapacity = std::max(newSize, growBy_);
      data_ = zeroedArray(newCapacity);
      capacity_ = newCapacity;
      size_ = newSize;
      return;
    }
    if (newSize <= capacity_) {
      if (newSize > size_) zero(size_, newSize);
      size_ = newSize;
      return;
    }
    int32_t step = growBy_;
    if (step == 0) step = size_ < 32 ? 4 : std::min(size_ / 8, 1024);
    const int32_t newCapacity = std::max(newSize, capacity_ + step);
    auto grown = zeroedArray(newCapacity);
    std::memcpy(grown.get(), data_.get(), sizeof(T) * static_cast<size_t>(size_));
    data_ = std::move(grown);
    capacity_ = newCapacity;
    size_ = newSize;
  }

  void SetAtGrow(int32_t index, T value) {
    if (index < 0) return;
    if (index >= size_) SetSize(index + 1, -1);
    data_[index] = value;
  }

  void RemoveAt(int32_t index, int32_t count = 1) {
    if (index < 0 || count < 0 || static_cast<int64_t>(index) + count > size_) return;
    const int32_t tail = size_ - index - count;
    if (tail > 0) {
      std::memmove(data_.get() + index, data_.get() + index + count, sizeof(T) * static_cast<size_t>(tail));
    }
    size_ -= count;
  }

 private:
  static std::unique_ptr<T[]> zeroedArray(int32_t count) {
    return std::unique_ptr<T[]>(new T[static_cast<size_t>(count)]());
  }
  void zero(int32_t from, int32_t to) {
    std::memset(static_cast<void*>(data_.get() + from), 0, sizeof(T) * static_cast<size_t>(to - from));
  }

  std::unique_ptr<T[]> data_;
  int32_t size_ = 0;
  int32_t capacity_ = 0;
  int32_t growBy_ = 0;
};
