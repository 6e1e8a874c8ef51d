#pragma once
// The layers one tile draws, one list per drawable layer type, collected from the tile's blocks.
// Holds plain pointers: the render keeps its blocks alive while the content is used. The lists
// keep their storage between tiles. Used under the engine data lock.
#include <array>

#include "map/render/block_record.hpp"
#include "map/render/ptr_list.hpp"

class StyleManager;

class CRenderContent {
 public:
  static constexpr std::array<uint8_t, 10> kListTypes = {0, 1, 2, 3, 4, 7, 5, 6, 9, 10};

  // Appends every layer of the block shown at the sub-level whose type is drawn into tiles
  // (regions, lines, road segments, arrows, lights, lines without casing, named areas), after
  // resolving its styles for the display level.
  void Collect(int subLevel, const BlockRecord& block, int displayLevel, StyleManager& styles);
  void Clear();

  // The list of a layer type; types without a list share an always-empty one.
  PtrList<ILayer*>& layers(uint8_t type);
  const PtrList<ILayer*>& layers(uint8_t type) const;

 private:
  std::array<PtrList<ILayer*>, kListTypes.size()> lists_;
  PtrList<ILayer*> none_;
};
