#pragma once
// PNG files of RGBA images: the tile tool's output and the renderer tests' golden tiles.
#include <string>

#include "map/render/rgba_image.hpp"

// Writes the image as a PNG through a temporary file renamed into place. False on failure; the
// previous file then stays.
bool writePng(const std::string& path, const RgbaImage& image);
// False when the file is missing or not a PNG.
bool readPng(const std::string& path, RgbaImage& image);
