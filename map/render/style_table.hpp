#pragma once
// One map mode's style table as stored in "mapconfig.dat": colours, line styles, point styles,
// text styles and an optional label spacing, all little-endian.
// Parsed from untrusted bytes: every section is checked against the table. Any thread.
#include <cstdint>
#include <span>
#include <vector>

#include "map/render/style_records.hpp"

struct StyleTable {
  std::vector<StyleRecord> colors;      // ascending ids
  std::vector<StyleRecord> lineStyles;
  std::vector<StyleRecord> pointStyles;
  std::vector<StyleRecord> textStyles;  // ascending ids
  uint32_t labelSpacing = 2;
};

inline constexpr uint32_t kDefaultLabelSpacing = 2;

// A text style's font size at the renderer's density, truncated to a byte.
inline uint8_t scaledFontSize(uint8_t size, float density) {
  return static_cast<uint8_t>(static_cast<unsigned>(size * density) & 0xFF);
}

// Parses a table; font sizes are scaled by density and truncated to a byte. False when a
// section runs past the table.
bool parseStyleTable(std::span<const uint8_t> table, float density, StyleTable& out);
