#pragma once
// Bounds of server answers that are kept whole in memory, by what they hold. An answer past its
// bound fails (URLErrorDataLengthExceedsMaximum) instead of filling memory; offline packages
// never come whole into memory: they stream to a file.
#include <cstddef>

inline constexpr size_t kGVMaximumAnswerBytes = 8u << 20;  // JSON answers and binary packets
inline constexpr size_t kGVMaximumImageBytes = 4u << 20;   // pictures, thumbnails, junction images
inline constexpr size_t kGVMaximumTileBytes = 1u << 20;    // map tiles and map blocks
