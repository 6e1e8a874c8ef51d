#pragma once
// Clipping of polygons to a rectangle for the canvas. The caller owns the work buffers; any
// thread, one call per buffer set at a time.
#include <cstdint>
#include <span>
#include <vector>

struct ClipPoint {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const ClipPoint&) const = default;
};

struct ClipRectangle {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Sutherland-Hodgman clipping of a closed polygon to a rectangle, in the passes x >= x0,
// y <= y1, x <= x1, y >= y0. Intersections are rounded to the nearest integer (halves away from
// zero). Returns true with the clipped polygon in out, false when a pass leaves fewer than 3
// points. work is reused between calls.
bool clipPolygonToRectangle(std::span<const ClipPoint> polygon, const ClipRectangle& rect, std::vector<ClipPoint>& out,
                            std::vector<ClipPoint>& work);
