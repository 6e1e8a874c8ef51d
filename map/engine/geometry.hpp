#pragma once
// Plane geometry shared by the tap tests, tiles and overlays of the engine. Stateless.
#include <cstddef>
#include <cstdint>
#include <span>

#include "map/engine/cq_array.hpp"

// Distance from the tap t to the segment p1-p2; points are (x, y) pairs.
void SegmentDistance(const double p1[2], const double p2[2], const double t[2], double* distance);

// 1 when the two integer rectangles overlap; rectangles that only touch do not.
int RectsOverlap(int x1, int y1, int w1, int h1, int x2, int y2, int w2, int h2);

// Douglas-Peucker simplification of points (x0, y0, x1, y1, ...) with the given tolerance.
// Appends the kept indices to out in the order found; the caller sorts them.
void DouglasPeucker(CQArray<int>& out, std::span<const double> points, double tolerance);

// The two string hashes that key textures by name; both are non-negative.
int32_t NameHash1(const uint8_t* bytes, size_t length);
int32_t NameHash2(const uint8_t* bytes, size_t length);
