#pragma once
// The renderer's growable list of layers, blocks, labels and buildings. Grows to twice the
// requested count (at least 256 entries) so that a render pass settles after warm-up and then
// allocates nothing; clear keeps the storage. T is a pointer or a shared pointer.
#include <algorithm>
#include <cstddef>
#include <vector>

template <typename T>
class PtrList {
 public:
  static constexpr size_t kMinimumCapacity = 256;

  size_t count() const { return items_.size(); }
  size_t capacity() const { return items_.capacity(); }
  bool empty() const { return items_.empty(); }
  T& operator[](size_t index) { return items_[index]; }
  const T& operator[](size_t index) const { return items_[index]; }
  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

  void reserve(size_t count) {
    if (count > items_.capacity()) items_.reserve(std::max(kMinimumCapacity, 2 * count));
  }
  void append(T item) {
    reserve(items_.size() + 1);
    items_.push_back(std::move(item));
  }
  // An index past the end appends.
  void insert(size_t index, T item) {
    reserve(items_.size() + 1);
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(std::min(index, items_.size())), std::move(item));
  }
  void removeAt(size_t index) {
    if (index < items_.size()) items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  }
  void clear() { items_.clear(); }
  // The first index holding item, or count() when absent.
  template <typename U>
  size_t indexOf(const U& item) const {
    return static_cast<size_t>(std::find(items_.begin(), items_.end(), item) - items_.begin());
  }

 private:
  std::vector<T> items_;
};
