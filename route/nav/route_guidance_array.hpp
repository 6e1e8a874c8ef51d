#pragma once
// RouteGuidanceArray: the engine's growable array of fixed-size records. Growing allocates a new
// buffer of max(asked, count) elements and copies the records over; a bulk load grows to
// max(2n, 256) and an append to a full array to max(count + 2, 256).
#include <cstdint>
#include <cstring>
#include <memory>

class RouteGuidanceArray {
 public:
  explicit RouteGuidanceArray(int32_t elementSize) : elementSize_(elementSize) {}

  int32_t capacity() const { return capacity_; }
  int32_t count() const { return count_; }
  int32_t elementSize() const { return elementSize_; }
  void clear() { count_ = 0; }  // the buffer stays

  void array_reserve(int32_t asked) {
    const int32_t newCapacity = asked > count_ ? asked : count_;
    auto buffer = std::make_unique<std::byte[]>(size_t(newCapacity) * size_t(elementSize_));
    if (count_ > 0) std::memcpy(buffer.get(), data_.get(), size_t(count_) * size_t(elementSize_));
    data_ = std::move(buffer);
    capacity_ = newCapacity;
  }

  // Replaces the contents by n records copied from the caller.
  void load(const void* records, int32_t n) {
    count_ = 0;
    if (n <= 0 || records == nullptr) return;
    if (n > capacity_) array_reserve(2 * n > 256 ? 2 * n : 256);
    std::memcpy(data_.get(), records, size_t(n) * size_t(elementSize_));
    count_ = n;
  }

  void append(const void* record) {
    if (count_ == capacity_) array_reserve(count_ + 2 > 256 ? count_ + 2 : 256);
    std::memcpy(data_.get() + size_t(count_) * size_t(elementSize_), record, size_t(elementSize_));
    ++count_;
  }

  template <typename T>
  T* at(int32_t index) {
    return reinterpret_cast<T*>(data_.get()) + index;
  }
  template <typename T>
  const T* at(int32_t index) const {
    return reinterpret_cast<const T*>(data_.get()) + index;
  }

 private:
  int32_t capacity_ = 0;
  int32_t count_ = 0;
  int32_t elementSize_;
  std::unique_ptr<std::byte[]> data_;
};
