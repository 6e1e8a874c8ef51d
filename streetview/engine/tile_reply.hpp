#pragma once

// The body of a "multile" tile reply: int32 count, count int32 sizes (little-endian), then the
// images one after the other. Untrusted: the header is read only when the count is 0 to 32 and
// all of it lies inside the body; an image is handed out only when it lies wholly inside.
// Stateless; any thread.

#include <cstddef>
#include <cstdint>
#include <vector>

struct SVTileSlice {
  const uint8_t* data = nullptr;  // null: this tile gets no data
  int32_t length = 0;
};

inline constexpr int32_t kSVMaxTilesPerReply = 32;

// One slice per tile of a batch of `wanted` tiles, in order.
std::vector<SVTileSlice> SVSplitTileReply(const uint8_t* data, int32_t length, int32_t wanted);
