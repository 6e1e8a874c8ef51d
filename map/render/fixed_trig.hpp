#pragma once
// Fixed-point trigonometry of the renderer: angles in 512 steps per turn, values in 16.16.
// The tables are constant; any thread.
#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr int kAngleSteps = 512;

// 65536 x cos(2 pi i / 512).
const std::array<int32_t, kAngleSteps>& cosineTable();
inline int32_t fixedCos(int angle) { return cosineTable()[static_cast<size_t>(angle) & (kAngleSteps - 1)]; }
// The sine is the cosine a quarter turn earlier.
inline int32_t fixedSin(int angle) { return fixedCos(angle - kAngleSteps / 4); }

// 65536 x tan(i x 90 / 128 degrees) for i = 0..128 (the last entry saturates).
const std::array<int32_t, 129>& tangentTable();

// Direction of the vector (dx, dy) in 512 steps per turn (0 along +x, 128 along +y), found by
// bisection in the tangent table. The zero vector gives 0.
int vectorAngle(int64_t dx, int64_t dy);
