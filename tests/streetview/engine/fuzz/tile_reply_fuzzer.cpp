// Fuzz target for the "multile" tile reply: whatever the body, every slice lies inside it. The
// first byte picks the batch size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "streetview/engine/tile_reply.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int32_t wanted = data[0] % 40;
  const uint8_t* body = data + 1;
  const auto length = static_cast<int32_t>(size - 1);
  for (const SVTileSlice& slice : SVSplitTileReply(length ? body : nullptr, length, wanted)) {
    if (!slice.data) continue;
    if (slice.length < 0 || slice.data < body || slice.data + slice.length > body + length) std::abort();
  }
  return 0;
}
