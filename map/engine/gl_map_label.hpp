#pragma once
// One label of the current view, as the tile manager's label query fills it for the world.
#include <cstdint>

struct GLMapLabel {
  static constexpr int kNameUnits = 32;

  int32_t kind = 0;     // 1 and 3 face the viewer, 2 follows its road's angle
  int32_t texture = 0;  // 0: none
  int32_t width = 0;
  int32_t height = 0;
  int32_t offsetX = 0;  // the anchor inside the texture
  int32_t offsetY = 0;
  int16_t visible = 0;
  int16_t vertical = 0;
  float angle = 0;  // degrees
  int32_t x = 0;    // the anchor's map point
  int32_t y = 0;
  int32_t nameLength = 0;  // UTF-16 units
  uint16_t name[kNameUnits] = {};
};
