#pragma once
// A growable byte FIFO: the PCM that the Speex encoder has not yet taken (less than one frame
// between calls). Free functions over a plain record. One thread at a time.
#include <cstddef>
#include <cstdint>
#include <vector>

struct ByteFifo {
  std::vector<uint8_t> storage;  // its size is the capacity
  size_t readPosition = 0;
  size_t writePosition = 0;
};

// -1 when no storage of that size can be had.
int byte_fifo_init(ByteFifo* fifo, size_t size);
void byte_fifo_free(ByteFifo* fifo);
size_t byte_fifo_used(const ByteFifo* fifo);
// Exactly n bytes, or -1 (and nothing read) when fewer are stored.
int byte_fifo_read(ByteFifo* fifo, uint8_t* out, size_t n);
// -1 when the storage cannot grow to hold them.
int byte_fifo_write(ByteFifo* fifo, const uint8_t* in, size_t n);
// Grows the storage to at least `size`, keeping the stored bytes (moved to its start).
int byte_fifo_grow(ByteFifo* fifo, size_t size);
