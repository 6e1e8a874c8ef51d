// "dt=tile" replies from the network: a count, four lengths and four images composed into one
// JPEG. Any bytes give a JPEG or nothing, never a read outside the reply.
#include <cstddef>
#include <cstdint>

#include "map/view/tile_download_operation.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)TileDownloadOperation::composeQuarterTiles(platform::ByteView(data, size));
  return 0;
}
