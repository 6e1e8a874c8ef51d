#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "map/render/raster_canvas.hpp"

// 8-bit RGBA images for the renderer's PNG output and golden tiles.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // R, G, B, A per pixel, rows top-down
};

// The canvas's pixels as RGBA (16-bit pixels opaque, each channel's bits at the top of its byte).
RgbaImage canvasToRgba(const RasterCanvas& canvas);

// Writes the image as a PNG through a temporary file renamed into place. False on failure; the
// previous file then stays.
bool writePng(const std::string& path, const RgbaImage& image);
// False when the file is missing or not a PNG.
bool readPng(const std::string& path, RgbaImage& image);
