#pragma once
// A colour with straight (not premultiplied) components from 0 to 1, in device RGB.
#include <algorithm>
#include <cstdint>

namespace platform {

struct Color {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;

  static constexpr Color rgba(double r, double g, double b, double a = 1) { return {r, g, b, a}; }
  // Components from 0 to 255, alpha from 0 to 1, as the screens write their palette.
  static constexpr Color rgb255(double r, double g, double b, double a = 1) {
    return {r / 255.0, g / 255.0, b / 255.0, a};
  }
  static constexpr Color white(double w, double a = 1) { return {w, w, w, a}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  static constexpr Color whiteColor() { return {1, 1, 1, 1}; }
  static constexpr Color clear() { return {0, 0, 0, 0}; }

  Color withAlpha(double a) const { return {red, green, blue, a}; }

  friend bool operator==(const Color&, const Color&) = default;
};

// One pixel as 8-bit components.
struct Rgba8 {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Rgba8&, const Rgba8&) = default;
};

inline uint8_t toByte(double component) {
  return static_cast<uint8_t>(std::clamp(component, 0.0, 1.0) * 255.0 + 0.5);
}

}  // namespace platform
