#pragma once

#include <cstdint>

// Small arithmetic shared by the engine. Stateless.

// The smallest power of two >= the value truncated to an integer; 0 for 0.
int SVNextPowerOfTwo(float value);
// The four bytes at offset as a little-endian integer.
int32_t SVReadInt32LE(const uint8_t* bytes, int offset);

// The common easing equations: t elapsed, b start, c change, d duration; t / d in float.
double SVEaseInQuad(double t, double b, double c, double d);
double SVEaseOutQuad(double t, double b, double c, double d);
double SVEaseInQuart(double t, double b, double c, double d);
