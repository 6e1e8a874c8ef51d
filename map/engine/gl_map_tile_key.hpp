#pragma once
// The key of a tile texture. mode: 1 standard, 2 satellite, 3 navigation.
#include <cstdint>

struct GLMapTileKey {
  int32_t mode = 0;
  int32_t level = 0;
  int32_t x = 0;
  int32_t y = 0;

  friend bool operator==(const GLMapTileKey&, const GLMapTileKey&) = default;
};
