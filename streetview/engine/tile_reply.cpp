#include "streetview/engine/tile_reply.hpp"

#include "streetview/engine/sv_functions.hpp"

std::vector<SVTileSlice> SVSplitTileReply(const uint8_t* data, int32_t length, int32_t wanted) {
  std::vector<SVTileSlice> slices(wanted > 0 ? static_cast<size_t>(wanted) : 0);
  if (!data || length < 4) return slices;
  const int32_t count = SVReadInt32LE(data, 0);
  if (count < 0 || count > kSVMaxTilesPerReply) return slices;
  const int64_t headerEnd = 4 + 4 * static_cast<int64_t>(count);
  if (headerEnd > length) return slices;
  int64_t offset = headerEnd;
  for (int32_t i = 0; i < count && i < wanted; ++i) {
    const int32_t size = SVReadInt32LE(data, 4 + 4 * i);
    // A negative size would move the offset backwards over other images: nothing after it is
    // trusted any more.
    if (size < 0) break;
    if (offset + size <= length) slices[static_cast<size_t>(i)] = {data + offset, size};
    offset += size;
  }
  return slices;
}
