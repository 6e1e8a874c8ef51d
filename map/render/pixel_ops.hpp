#pragma once
// Colour conversion and blending of the raster canvas. Colours are 0xAABBGGRR (red in the low
// byte); 16-bit pixels are RGB565.
// Pure functions; any thread.
#include <cstdint>

inline constexpr uint16_t colorToRgb565(uint32_t color) {
  const uint32_t r = color & 0xFF, g = color >> 8 & 0xFF, b = color >> 16 & 0xFF;
  return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

// Opaque, each channel's bits at the top of its byte.
inline constexpr uint32_t rgb565ToColor(uint16_t pixel) {
  const uint32_t r = (pixel >> 11) << 3, g = (pixel >> 5 & 0x3F) << 2, b = (pixel & 0x1F) << 3;
  return 0xFF000000u | b << 16 | g << 8 | r;
}

// Every channel, alpha included, moves toward the source by (weight + 1) / 256 of the
// difference; weight 0 leaves the pixel.
inline constexpr uint32_t blend32(uint32_t destination, uint32_t source, uint32_t weight) {
  if (weight == 0) return destination;
  const int32_t factor = static_cast<int32_t>(weight) + 1;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int32_t d = static_cast<int32_t>(destination >> shift & 0xFF);
    const int32_t s = static_cast<int32_t>(source >> shift & 0xFF);
    out |= static_cast<uint32_t>(d + ((s - d) * factor >> 8)) << shift;
  }
  return out;
}

// The same with the rule of blits and line edges: an all-zero destination takes the source.
inline constexpr uint32_t blend32OverEmpty(uint32_t destination, uint32_t source, uint32_t weight) {
  return destination == 0 ? source : blend32(destination, source, weight);
}

// 16-bit blending with a 5-bit weight (0..32).
inline constexpr uint16_t blend565Weight32(uint16_t destination, uint16_t source, int32_t weight32) {
  if (weight32 <= 0) return destination;
  const int32_t dr = destination >> 11, dg = destination >> 5 & 0x3F, db = destination & 0x1F;
  const int32_t sr = source >> 11, sg = source >> 5 & 0x3F, sb = source & 0x1F;
  const int32_t r = dr + ((sr - dr) * weight32 >> 5);
  const int32_t g = dg + ((sg - dg) * weight32 >> 5);
  const int32_t b = db + ((sb - db) * weight32 >> 5);
  return static_cast<uint16_t>(r << 11 | g << 5 | b);
}

// 16-bit blending with an 8-bit weight reduced to 5 bits: (weight + 1) / 8 of 32.
inline constexpr uint16_t blend565(uint16_t destination, uint16_t source, uint32_t weight) {
  return blend565Weight32(destination, source, static_cast<int32_t>((weight + 1) / 8));
}

// Polygon coverage: sampleCount of 8 samples; exact eighths on both pixel kinds.
inline constexpr uint32_t blend32Samples(uint32_t destination, uint32_t source, int samples) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int32_t d = static_cast<int32_t>(destination >> shift & 0xFF);
    const int32_t s = static_cast<int32_t>(source >> shift & 0xFF);
    out |= static_cast<uint32_t>(d + ((s - d) * samples >> 3)) << shift;
  }
  return out;
}
inline constexpr uint16_t blend565Samples(uint16_t destination, uint16_t source, int samples) {
  return blend565Weight32(destination, source, samples * 4);
}
