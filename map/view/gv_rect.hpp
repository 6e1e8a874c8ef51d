#pragma once
// The map's integer rectangle in engine world units: what a route keeps as the bounds of its
// polyline and what the camera is asked to fit.
#include <cstdint>

struct GVPoint {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const GVPoint&, const GVPoint&) = default;
};

struct GVSize {
  int32_t width = 0;
  int32_t height = 0;
  friend bool operator==(const GVSize&, const GVSize&) = default;
};

struct GVRect {
  GVPoint origin;
  GVSize size;
  friend bool operator==(const GVRect&, const GVRect&) = default;
};
