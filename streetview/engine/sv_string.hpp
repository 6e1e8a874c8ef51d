#pragma once

#include <cstddef>

// Bounded string copy and append as the BSD functions define them: the result always ends
// with a terminator within `size` bytes, and the return value is the length the whole string
// would have had, so a caller sees a cut by comparing it with the size.
size_t SVStrlcpy(char* destination, const char* source, size_t size);
size_t SVStrlcat(char* destination, const char* source, size_t size);

// Copies into a fixed field of the engine's records: at most N - 1 bytes, always terminated.
template <size_t N>
void SVCopyField(char (&field)[N], const char* source) {
  SVStrlcpy(field, source ? source : "", N);
}
