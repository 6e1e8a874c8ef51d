#pragma once
// The text colour palette of callouts, cells and the map's label textures: five fixed colours,
// alpha 1. Plain values: any thread.
#include "platform/graphics/color.hpp"

class GVColor {
 public:
  static platform::Color darkTextColor() { return platform::Color::rgb255(102, 102, 102); }
  static platform::Color grayTextColor() { return platform::Color::rgb255(153, 153, 153); }
  static platform::Color blackTextColor() { return platform::Color::rgb255(51, 51, 51); }
  static platform::Color redTextColor() { return platform::Color::rgb255(145, 46, 25); }
  static platform::Color blueTextColor() { return platform::Color::rgb255(20, 104, 164); }
};
