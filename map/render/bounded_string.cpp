/*
 * Both functions measure the whole source, copy what fits and return the uncut length, so a result
 * of size or more means text was lost.
 */
#include "map/render/bounded_string.hpp"

#include <cstring>

size_t bounded_copy(char* destination, const char* source, size_t size) {
  const size_t length = std::strlen(source);
  if (size > 0) {
    const size_t copied = length < size - 1 ? length : size - 1;
    std::memcpy(destination, source, copied);
    destination[copied] = '\0';
  }
  return length;
}

size_t bounded_append(char* destination, const char* source, size_t size) {
  const size_t sourceLength = std::strlen(source);
  const void* terminator = std::memchr(destination, '\0', size);
  // No terminator within size, or a size of 0: the destination stays untouched and the result
  // still reports a cut.
  if (terminator == nullptr) return size + sourceLength;
  const size_t used = static_cast<size_t>(static_cast<const char*>(terminator) - destination);
  // The terminator lies inside the buffer, so this cannot wrap: size 8 with 5 used leaves 2.
  const size_t room = size - used - 1;
  const size_t copied = sourceLength < room ? sourceLength : room;
  std::memcpy(destination + used, source, copied);
  destination[used + copied] = '\0';
  return used + sourceLength;
}
