#pragma once
// Copy and append into fixed path buffers (strlcpy / strlcat semantics). Both return the length
// the full result would have, so a caller can tell that a path was cut.
#include <cstddef>

size_t bounded_copy(char* destination, const char* source, size_t size);
size_t bounded_append(char* destination, const char* source, size_t size);
