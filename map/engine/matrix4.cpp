/*
 * Builds single transforms and chains them by multiplication. Each builder starts from the
 * identity and overwrites just the cells that differ, so no cell stays unset. With column vectors,
 * a x b applies b first.
 */
#include "map/engine/matrix4.hpp"

#include <cmath>
#include <cstring>

namespace {
// Cell (0, 3) is index 12, so a translation fills indices 12 to 14.
constexpr int at(int row, int column) { return 4 * column + row; }
}  // namespace

void Matrix4Identity(float out[16]) {
  std::memset(out, 0, sizeof(float) * 16);
  out[at(0, 0)] = out[at(1, 1)] = out[at(2, 2)] = out[at(3, 3)] = 1.0f;
}

void Matrix4Scale(const float vector[3], float out[16]) {
  Matrix4Identity(out);
  out[at(0, 0)] = vector[0];
  out[at(1, 1)] = vector[1];
  out[at(2, 2)] = vector[2];
}

void Matrix4RotateX(float radians, float out[16]) {
  Matrix4Identity(out);
  const float c = std::cos(radians), s = std::sin(radians);
  out[at(1, 1)] = c;
  out[at(1, 2)] = -s;
  out[at(2, 1)] = s;
  out[at(2, 2)] = c;
}

void Matrix4RotateY(float radians, float out[16]) {
  Matrix4Identity(out);
  const float c = std::cos(radians), s = std::sin(radians);
  out[at(0, 0)] = c;
  out[at(0, 2)] = s;
  out[at(2, 0)] = -s;
  out[at(2, 2)] = c;
}

void Matrix4Translate(const float vector[3], float out[16]) {
  Matrix4Identity(out);
  out[at(0, 3)] = vector[0];
  out[at(1, 3)] = vector[1];
  out[at(2, 3)] = vector[2];
}

void Matrix4Multiply(const float a[16], const float b[16], float out[16]) {
  // Each input cell is read four times; writing straight to an aliased out would spoil cells still
  // to be read.
  float product[16];
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a[at(row, k)] * b[at(k, column)];
      product[at(row, column)] = sum;
    }
  }
  std::memcpy(out, product, sizeof(product));
}
