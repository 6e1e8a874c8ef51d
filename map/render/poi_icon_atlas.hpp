#pragma once
// The point-of-interest icon atlas "poi_icon": a 32-bit uncompressed BMP (rows bottom-up, bytes
// B, G, R, A) holding square icons of its height side by side. Loaded into a 32-bit bitmap in the
// canvas colour format whose cell size is the icon side. Null when the file is missing, not a
// 32-bit BMP, or holds fewer pixel bytes than its header promises.
#include <memory>
#include <span>
#include <string>

#include "map/render/zg_bitmap.hpp"

std::unique_ptr<ZGBitmap> loadPoiIconAtlas(const std::string& path);
std::unique_ptr<ZGBitmap> decodePoiIconAtlas(std::span<const uint8_t> bytes);
