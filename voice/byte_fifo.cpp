#include "voice/byte_fifo.hpp"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Moves the stored bytes to the start of storage of the given capacity.
int relocate(ByteFifo* fifo, size_t capacity) {
  const size_t used = byte_fifo_used(fifo);
  std::vector<uint8_t> fresh;
  try {
    fresh.resize(capacity);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  if (used > 0) byte_fifo_read(fifo, fresh.data(), used);
  fifo->storage = std::move(fresh);
  fifo->readPosition = 0;
  fifo->writePosition = used;
  return 0;
}

}  // namespace

int byte_fifo_init(ByteFifo* fifo, size_t size) {
  if (!fifo) return -1;
  *fifo = {};
  return relocate(fifo, std::max<size_t>(size, 1));
}

void byte_fifo_free(ByteFifo* fifo) {
  if (fifo) *fifo = {};
}

size_t byte_fifo_used(const ByteFifo* fifo) {
  if (!fifo || fifo->storage.empty()) return 0;
  const size_t capacity = fifo->storage.size();
  return (fifo->writePosition + capacity - fifo->readPosition) % capacity;
}

int byte_fifo_read(ByteFifo* fifo, uint8_t* out, size_t n) {
  if (!fifo || (!out && n > 0) || byte_fifo_used(fifo) < n) return -1;
  const size_t capacity = fifo->storage.size();
  const size_t first = std::min(n, capacity - fifo->readPosition);
  std::memcpy(out, fifo->storage.data() + fifo->readPosition, first);
  std::memcpy(out + first, fifo->storage.data(), n - first);
  fifo->readPosition = (fifo->readPosition + n) % capacity;
  return static_cast<int>(n);
}

int byte_fifo_write(ByteFifo* fifo, const uint8_t* in, size_t n) {
  if (!fifo || (!in && n > 0)) return -1;
  if (fifo->storage.empty() && relocate(fifo, n + 1) != 0) return -1;
  // Writes go in one piece before the end of the storage. When they would reach it, the stored
  // bytes move to the start first, and the storage doubles only when they would not fit even
  // then, so a FIFO that is read as fast as it is written keeps its size.
  if (n >= fifo->storage.size() - fifo->writePosition) {
    const size_t needed = byte_fifo_used(fifo) + n + 1;
    const size_t capacity = needed > fifo->storage.size() ? 2 * (n + fifo->storage.size()) : fifo->storage.size();
    if (relocate(fifo, capacity) != 0) return -1;
  }
  std::memcpy(fifo->storage.data() + fifo->writePosition, in, n);
  fifo->writePosition = (fifo->writePosition + n) % fifo->storage.size();
  return static_cast<int>(n);
}

int byte_fifo_grow(ByteFifo* fifo, size_t size) {
  if (!fifo) return -1;
  if (fifo->storage.size() >= size) return 0;
  return relocate(fifo, size);
}
