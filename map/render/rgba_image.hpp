#pragma once
// A canvas's pixels as plain 8-bit RGBA, the form pictures, PNG files and golden tiles take.
#include <cstdint>
#include <vector>

#include "map/render/raster_canvas.hpp"

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // R, G, B, A per pixel, rows top-down
};

// The canvas's pixels as RGBA (16-bit pixels opaque, each channel's bits at the top of its byte).
RgbaImage canvasToRgba(const RasterCanvas& canvas);
