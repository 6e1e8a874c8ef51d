// A panorama level's tile grid from the street information ("R*C", at most 255 characters as the
// record holds it) and the model built from it, as the foothold manager does: any text gives a
// model whose every tile can be placed, or none, never a crash or a runaway allocation.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "streetview/engine/foothold_mgr.hpp"
#include "streetview/engine/model_adapter.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char grid[256] = {};
  std::memcpy(grid, data, size < sizeof(grid) - 1 ? size : sizeof(grid) - 1);
  for (const int kind : {0, 1}) {
    for (const int level : {0, 1}) {
      int rows = kind == 1 ? 2 : 4;
      int columns = kind == 1 ? 12 : 8;
      SVParseGrid(grid, &rows, &columns);
      const int subdivision = (kind == 1 ? 1 : 2) * (level == 0 ? 3 : 2);
      std::unique_ptr<ModelAdapter> model(CreateModel(kind, columns, rows, subdivision, subdivision, level, 512));
      if (!model) continue;
      double position[2];
      for (int tile = 0; tile < model->TileCount(); ++tile) {
        model->TilePosition(tile, position);
        if (!model->TileIndices(tile)) std::abort();
      }
    }
  }
  return 0;
}
