/*
 * Computes the distances, rectangle overlaps, line simplification and name hashes the engine
 * shares. The simplification has two stages: DouglasPeucker fixes the two end indices, then split
 * appends the farthest point of each stretch until the tolerance holds.
 */
#include "map/engine/geometry.hpp"

#include <cmath>

namespace {

constexpr double kTiny = 0.00001;

double distanceBetween(const double a[2], const double b[2]) {
  return std::hypot(a[0] - b[0], a[1] - b[1]);
}

struct PointsView {
  std::span<const double> coordinates;
  const double* at(int index) const { return coordinates.data() + 2 * static_cast<size_t>(index); }
  bool equal(int a, int b) const { return at(a)[0] == at(b)[0] && at(a)[1] == at(b)[1]; }
};

// Twice the triangle's area over its base gives the distance to the endless line, not to the
// segment. The early 0 also keeps coinciding ends from dividing by zero.
double distanceToLine(const PointsView& points, int first, int last, int index) {
  if (points.equal(first, last) || points.equal(index, first) || points.equal(index, last)) return 0.0;
  const double* a = points.at(first);
  const double* b = points.at(last);
  const double* p = points.at(index);
  const double doubleArea = std::fabs((b[0] - a[0]) * (p[1] - a[1]) - (p[0] - a[0]) * (b[1] - a[1]));
  return doubleArea / distanceBetween(a, b);
}

// Recurses into the left part and loops over the right. For (0,0), (5,3), (10,0) and tolerance 1,
// index 1 lies 30 / 10 = 3 away and is appended, so out reads 0, 2, 1. The tolerance must not be
// negative: the loop relies on farthest lying beyond first.
void split(CQArray<int>& out, const PointsView& points, int first, int last, double tolerance) {
  while (first < last) {
    int farthest = first;
    double largest = -1.0;
    for (int i = first; i < last; ++i) {
      const double distance = distanceToLine(points, first, last, i);
      if (distance > largest) {
        largest = distance;
        farthest = i;
      }
    }
    if (largest <= tolerance || farthest == 0) return;
    out.SetAtGrow(out.size(), farthest);
    split(out, points, first, farthest, tolerance);
    first = farthest;
  }
}

}  // namespace

void SegmentDistance(const double p1[2], const double p2[2], const double t[2], double* distance) {
  const double a = distanceBetween(t, p1);
  const double b = distanceBetween(t, p2);
  const double c = distanceBetween(p1, p2);
  if (b <= kTiny || a <= kTiny) {
    *distance = 0.0;
  } else if (c <= kTiny) {
    *distance = b;
  } else if (b * b >= a * a + c * c) {
    *distance = a;
  } else if (a * a >= b * b + c * c) {
    *distance = b;
  } else {
    // Sides 3, 4 and 5 give s = 6, area 6 and distance 12 / 5 = 2.4. fabs keeps rounding on flat
    // triangles from producing the root of a negative number.
    const double s = (a + b + c) / 2.0;
    *distance = 2.0 * std::sqrt(std::fabs(s * (s - a) * (s - b) * (s - c))) / c;
  }
}

int RectsOverlap(int x1, int y1, int w1, int h1, int x2, int y2, int w2, int h2) {
  // Widened to 64 bits so that x + w cannot overflow.
  const int64_t right1 = int64_t{x1} + w1, bottom1 = int64_t{y1} + h1;
  const int64_t right2 = int64_t{x2} + w2, bottom2 = int64_t{y2} + h2;
  if (right1 <= x2 || right2 <= x1 || bottom1 <= y2 || bottom2 <= y1) return 0;
  return 1;
}

void DouglasPeucker(CQArray<int>& out, std::span<const double> coordinates, double tolerance) {
  const int count = static_cast<int>(coordinates.size() / 2);
  if (count == 0) return;
  const PointsView points{coordinates};
  out.SetAtGrow(out.size(), 0);
  // Copies of the start at the end, as in a closed ring, are cut off: a baseline from a point to
  // itself would measure every distance as 0.
  int end = count - 1;
  while (end > 0 && points.equal(end, 0)) --end;
  if (end == 0) {
    out.SetAtGrow(out.size(), 0);
    return;
  }
  out.SetAtGrow(out.size(), end);
  split(out, points, 0, end, tolerance);
}

// The product wraps modulo 2^32 and the top bit is cleared at the end. "ab" gives 97 * 131 + 98 =
// 12805.
int32_t NameHash1(const uint8_t* bytes, size_t length) {
  uint32_t h = 0;
  for (size_t i = 0; i < length; ++i) h = h * 131u + bytes[i];
  return static_cast<int32_t>(h & 0x7FFFFFFFu);
}

int32_t NameHash2(const uint8_t* bytes, size_t length) {
  uint32_t h = 0;
  for (size_t i = 0; i < length; ++i) {
    const uint32_t c = bytes[i];
    if ((i & 1) == 0) {
      h ^= (h >> 3) ^ (h << 7) ^ c;
    } else {
      h ^= ~(((h << 11) | c) ^ (h >> 5));
    }
  }
  return static_cast<int32_t>(h & 0x7FFFFFFFu);
}
