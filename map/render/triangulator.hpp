#pragma once
// Triangulation of building outlines by ear clipping, and the parse-time triangulator the
// building layers use. Stateless; any thread.
#include <cstdint>
#include <span>
#include <vector>

#include "map/render/block_point.hpp"

struct TriangulatorPoint {
  double x = 0;
  double y = 0;
};

// Ear clipping of a simple polygon. Appends three point indices per triangle to out (in the order
// w, v, u of each ear). Returns true when the polygon was used up, false with fewer than 3 points
// or when no ear can be found (a degenerate or self-intersecting outline; the triangles found so
// far stay in out).
bool triangulatePolygon(std::span<const TriangulatorPoint> points, std::vector<uint16_t>& out);

// The building layers' parse-time triangulator: the indices, or none when it fails.
std::vector<uint16_t> triangulateBuildingOutline(std::span<const BlockMapPoint> outline);
