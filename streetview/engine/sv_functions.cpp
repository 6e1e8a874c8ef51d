/*
 * Rounds sizes up to powers of two, decodes little-endian integers and evaluates easing curves.
 */
#include "streetview/engine/sv_functions.hpp"

int SVNextPowerOfTwo(float value) {
  // Sizes come from image headers and viewports; anything beyond the int range is no texture.
  if (!(value >= 0) || value >= 1073741824.0f) return 0;
  uint32_t n = static_cast<uint32_t>(static_cast<int>(value));
  if (n == 0) return 0;
  // Subtracting first keeps exact powers: 64 stays 64. The shifts then fill every bit below the
  // highest one, so 100 becomes 99, 127 and finally 128.
  n -= 1;
  n |= n >> 1;
  n |= n >> 2;
  n |= n >> 4;
  n |= n >> 8;
  n |= n >> 16;
  return static_cast<int>(n + 1);
}

int32_t SVReadInt32LE(const uint8_t* bytes, int offset) {
  const uint8_t* p = bytes + offset;
  // Widening before the shift keeps the top byte out of a signed int's sign bit; building from
  // bytes also needs no alignment.
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

double SVEaseInQuad(double t, double b, double c, double d) {
  const float k = static_cast<float>(t / d);
  return b + c * k * k;
}

double SVEaseOutQuad(double t, double b, double c, double d) {
  const float k = static_cast<float>(t / d);
  // Halfway, k = 0.5 gives b + 0.75c; t is not clamped to d.
  return b - c * k * (k - 2);
}

double SVEaseInQuart(double t, double b, double c, double d) {
  const float k = static_cast<float>(t / d);
  return b + c * k * k * k * k;
}
