// Feeds arbitrary bytes to the block directory and layer parsers, then resolves the styles of
// whatever parsed. The parsers must refuse bad data without reading past it.
#include <cstddef>
#include <cstdint>
#include <span>

#include "map/render/block_record.hpp"
#include "map/render/style_manager.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static StyleManager styles;
  std::vector<std::unique_ptr<ILayer>> layers;
  const BlockPlacement placement{0x4000000, 0x2000000, 4};
  if (parseBlockLayers(std::span<const uint8_t>(data, size), placement, layers)) {
    for (auto& layer : layers) layer->ResolveStyles(17, styles);
  }
  // Each layer kind on its own, so a corpus entry need not carry a valid directory.
  if (size >= 2) {
    auto layer = makeLayer(data[0] % 13, data[1]);
    if (layer && layer->Parse(std::span<const uint8_t>(data, size), placement)) layer->ResolveStyles(12, styles);
  }
  return 0;
}
