#pragma once
// The value of one animatable key, passed by value. Two-component values are map positions in
// integer world units; one-component values are floats kept in the bits of `first`.
#include <bit>
#include <cstdint>

struct GLMapValue {
  int32_t count = 0;   // 0: no value (a key the object does not have), 1 or 2 components
  int32_t first = 0;   // an integer for two components, the bits of a float for one
  int32_t second = 0;  // used only with two components

  static GLMapValue none() { return {}; }
  static GLMapValue ofFloat(float value) { return {1, std::bit_cast<int32_t>(value), 0}; }
  static GLMapValue ofPoint(int32_t x, int32_t y) { return {2, x, y}; }

  bool hasValue() const { return count != 0; }
  float floatValue() const { return std::bit_cast<float>(first); }
};
