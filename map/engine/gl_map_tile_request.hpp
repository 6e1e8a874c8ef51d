#pragma once
// The tiles the main thread wants textures for: map mode (1 standard, 2 satellite, 3 navigation),
// level and up to 64 tile indices at that level (2^level tiles across the world).
#include <cstdint>

struct GLMapTileRequest {
  static constexpr int kMaxTiles = 64;

  int32_t mode = 1;
  int32_t level = 0;
  int32_t count = 0;
  struct Tile {
    int32_t x = 0;
    int32_t y = 0;
  } tiles[kMaxTiles];

  // False when the request is full.
  bool append(int32_t x, int32_t y) {
    if (count >= kMaxTiles) return false;
    tiles[count++] = {x, y};
    return true;
  }
};
