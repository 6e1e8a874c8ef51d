/*
 * Bounded copy measures the source first, and bounded append is that copy into the room left.
 */
#include "streetview/engine/sv_string.hpp"

#include <cstring>

size_t SVStrlcpy(char* destination, const char* source, size_t size) {
  const size_t length = std::strlen(source);
  if (size > 0) {
    const size_t copied = length < size - 1 ? length : size - 1;
    std::memcpy(destination, source, copied);
    destination[copied] = '\0';
  }
  return length;
}

size_t SVStrlcat(char* destination, const char* source, size_t size) {
  const size_t used = strnlen(destination, size);
  // With no terminator inside size there is no room, so nothing is written.
  if (used == size) return size + std::strlen(source);
  return used + SVStrlcpy(destination + used, source, size - used);
}
