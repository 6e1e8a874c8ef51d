#include "map/render/fixed_trig.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>

const std::array<int32_t, kAngleSteps>& cosineTable() {
  static const auto table = [] {
    std::array<int32_t, kAngleSteps> t{};
    for (int i = 0; i < kAngleSteps; ++i) {
      t[static_cast<size_t>(i)] = static_cast<int32_t>(std::lround(65536.0 * std::cos(2 * std::numbers::pi * i / kAngleSteps)));
    }
    return t;
  }();
  return table;
}

const std::array<int32_t, 129>& tangentTable() {
  static const auto table = [] {
    std::array<int32_t, 129> t{};
    for (int i = 0; i < 128; ++i) {
      t[static_cast<size_t>(i)] = static_cast<int32_t>(std::lround(65536.0 * std::tan(std::numbers::pi / 2 * i / 128)));
    }
    t[128] = std::numeric_limits<int32_t>::max();
    return t;
  }();
  return table;
}

int vectorAngle(int64_t dx, int64_t dy) {
  if (dx == 0 && dy == 0) return 0;
  const int64_t ax = std::llabs(dx), ay = std::llabs(dy);
  // Index i in 0..128 within the quadrant: the nearest table entry to ay / ax.
  int index;
  if (ax == 0) {
    index = 128;
  } else {
    const auto& tan = tangentTable();
    int lo = 0, hi = 128;
    // Compare ay * 65536 with tan[i] * ax without dividing.
    while (hi - lo > 1) {
      const int mid = (lo + hi) / 2;
      if (static_cast<__int128>(tan[static_cast<size_t>(mid)]) * ax <= static_cast<__int128>(ay) * 65536) {
        lo = mid;
      } else {
        hi = mid;
      }
    }
    // Round to the nearer of the two bracketing entries.
    const __int128 target = static_cast<__int128>(ay) * 65536;
    const __int128 below = target - static_cast<__int128>(tan[static_cast<size_t>(lo)]) * ax;
    const __int128 above = static_cast<__int128>(tan[static_cast<size_t>(hi)]) * ax - target;
    index = above < below ? hi : lo;
  }
  int angle;
  if (dx >= 0 && dy >= 0) angle = index;
  else if (dx < 0 && dy >= 0) angle = 256 - index;
  else if (dx < 0) angle = 256 + index;
  else angle = 512 - index;
  return angle & (kAngleSteps - 1);
}
