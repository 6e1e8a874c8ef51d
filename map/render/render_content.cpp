/*
 * Gathers the layers to be drawn into tiles into one list per layer type. Collect skips null,
 * undrawn and hidden layers, resolves the styles of the rest and appends them, adding to earlier
 * blocks until Clear. The lists hold plain pointers, so the blocks must keep their layers alive
 * while the lists are used.
 */
#include "map/render/render_content.hpp"

#include "map/render/style_manager.hpp"

namespace {

int listIndex(uint8_t type) {
  for (size_t i = 0; i < CRenderContent::kListTypes.size(); ++i) {
    if (CRenderContent::kListTypes[i] == type) return static_cast<int>(i);
  }
  return -1;
}

bool drawnIntoTiles(uint8_t type) {
  switch (type) {
    case LayerTypeRegion:
    case LayerTypeLine:
    case LayerTypeRoadSegments:
    case LayerTypeRoadArrow:
    case LayerTypeTrafficLight:
    case LayerTypeLineWithoutCasing:
    case LayerTypeNameAreaRegion:
      return true;
    default:
      return false;
  }
}

}  // namespace

void CRenderContent::Collect(int subLevel, const BlockRecord& block, int displayLevel, StyleManager& styles) {
  for (const auto& layer : block.layers) {
    if (!layer || !drawnIntoTiles(layer->type()) || !layer->isShownAtSubLevel(subLevel)) continue;
    layer->ResolveStyles(displayLevel, styles);
    layers(layer->type()).append(layer.get());
  }
}

void CRenderContent::Clear() {
  for (auto& list : lists_) list.clear();
}

PtrList<ILayer*>& CRenderContent::layers(uint8_t type) {
  const int index = listIndex(type);
  if (index < 0) {
    // Unlisted types share this list; clearing it drops whatever was appended through an earlier
    // reference.
    none_.clear();
    return none_;
  }
  return lists_[static_cast<size_t>(index)];
}

const PtrList<ILayer*>& CRenderContent::layers(uint8_t type) const {
  const int index = listIndex(type);
  return index < 0 ? none_ : lists_[static_cast<size_t>(index)];
}
