#pragma once
// Reads the code off a verify picture of the login server, the way a person does: by the shapes
// of its digits (the server's dot font). For tests that sign in through a verify picture.
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "service/login/verify_picture.hpp"

namespace testsupport {

inline std::optional<std::string> readVerifyPicture(const std::vector<uint8_t>& png) {
  auto u32 = [&](size_t at) {
    return (uint32_t{png[at]} << 24) | (uint32_t{png[at + 1]} << 16) | (uint32_t{png[at + 2]} << 8) | png[at + 3];
  };
  if (png.size() < 8) return std::nullopt;
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> packed;
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = u32(at);
    const std::string type(png.begin() + static_cast<long>(at + 4), png.begin() + static_cast<long>(at + 8));
    if (at + 12 + length > png.size()) return std::nullopt;
    const auto body = png.begin() + static_cast<long>(at + 8);
    if (type == "IHDR" && length >= 8) {
      width = u32(at + 8);
      height = u32(at + 12);
    } else if (type == "IDAT") {
      packed.insert(packed.end(), body, body + length);
    }
    at += 12 + length;
  }
  if (width == 0 || height == 0 || width > 4096 || height > 4096) return std::nullopt;
  std::vector<uint8_t> raw(static_cast<size_t>(width + 1) * height);
  uLongf rawSize = raw.size();
  if (uncompress(raw.data(), &rawSize, packed.data(), static_cast<uLong>(packed.size())) != Z_OK || rawSize != raw.size()) {
    return std::nullopt;
  }
  auto dark = [&](int x, int y) { return raw[static_cast<size_t>(y) * (width + 1) + 1 + static_cast<size_t>(x)] < 128; };
  // Glyph cells: 5 dots wide at the font's scale, one pixel apart, one pixel in from the left.
  const int scale = loginservice::kVerifyGlyphScale;
  const int cell = 5 * scale;
  const int top = (static_cast<int>(height) - 7 * scale) / 2;
  std::string code;
  for (int left = 1; left + cell <= static_cast<int>(width); left += cell + 1) {
    uint8_t rows[7] = {};
    for (int row = 0; row < 7; ++row) {
      for (int column = 0; column < 5; ++column) {
        if (dark(left + column * scale + scale / 2, top + row * scale + scale / 2)) rows[row] |= static_cast<uint8_t>(1 << (4 - column));
      }
    }
    bool matched = false;
    for (char digit = '0'; digit <= '9' && !matched; ++digit) {
      const uint8_t* glyph = loginservice::verifyGlyph(digit);
      if (std::equal(rows, rows + 7, glyph)) {
        code.push_back(digit);
        matched = true;
      }
    }
    if (!matched) return std::nullopt;
  }
  return code;
}

}  // namespace testsupport
