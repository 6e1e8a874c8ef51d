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

namespace {

// The index in 0..128 of the tangent table entry nearest to ay / ax (ax > 0), comparing
// ay * 65536 with tan[i] * ax in Wide, which must hold both products.
template <typename Wide>
int nearestTangentIndex(int64_t ax, int64_t ay) {
  const auto& tan = tangentTable();
  int lo = 0, hi = 128;
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    if (static_cast<Wide>(tan[static_cast<size_t>(mid)]) * ax <= static_cast<Wide>(ay) * 65536) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  // Round to the nearer of the two bracketing entries.
  const Wide target = static_cast<Wide>(ay) * 65536;
  const Wide below = target - static_cast<Wide>(tan[static_cast<size_t>(lo)]) * ax;
  const Wide above = static_cast<Wide>(tan[static_cast<size_t>(hi)]) * ax - target;
  return above < below ? hi : lo;
}

}  // namespace

int vectorAngle(int64_t dx, int64_t dy) {
  if (dx == 0 && dy == 0) return 0;
  const int64_t ax = std::llabs(dx), ay = std::llabs(dy);
  // Index i in 0..128 within the quadrant: the nearest table entry to ay / ax.
  int index;
  if (ax == 0) {
    index = 128;
  } else if (ax < (int64_t{1} << 31) && ay < (int64_t{1} << 31)) {
    // Every product fits 64 bits (the usual case: a segment within reach of a tile).
    index = nearestTangentIndex<int64_t>(ax, ay);
  } else {
    index = nearestTangentIndex<__int128>(ax, ay);
  }
  int angle;
  if (dx >= 0 && dy >= 0) angle = index;
  else if (dx < 0 && dy >= 0) angle = 256 - index;
  else if (dx < 0) angle = 256 + index;
  else angle = 512 - index;
  return angle & (kAngleSteps - 1);
}
