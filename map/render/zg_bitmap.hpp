#pragma once
// The engine's bitmaps: pixel layouts, ZGBitmap (tiles, atlases, textures) and the coverage
// bitmap of label text, with their sizes. One user at a time per bitmap.
#include <cstdint>
#include <memory>
#include <vector>

// Pixel layouts of an engine bitmap.
enum ZGPixelType : int {
  ZGPixelType32 = 0,   // 4 bytes a pixel, 0xAABBGGRR read as a native 32-bit word
  ZGPixelType565 = 1,  // 2 bytes a pixel, RGB565
  ZGPixelType8 = 2,    // 1 byte a pixel (coverage, alpha)
};

int zgBytesPerPixel(int pixelType);

// The engine's bitmap, shared with the platform's graphics callbacks: tiles, icon atlases, label
// and text textures. Pixels are either borrowed (a caller's buffer) or owned; rows are top-down.
// Not thread-safe: one user at a time.
struct ZGBitmap {
  int width = 0;
  int height = 0;
  int pixelType = ZGPixelType32;
  int cellSize = 0;        // the height at creation; an icon atlas's icon side
  bool ownsPixels = false;
  uint8_t* pixels = nullptr;
  std::vector<uint8_t*> rows;

  // A bitmap over buffer, or over fresh zeroed pixels when buffer is null. Null for a size that
  // is not positive, too large, or an unknown pixel type.
  static std::unique_ptr<ZGBitmap> create(uint8_t* buffer, int pixelType, int width, int height);

  size_t stride() const { return static_cast<size_t>(width) * zgBytesPerPixel(pixelType); }
  uint32_t* row32(int y) const { return reinterpret_cast<uint32_t*>(rows[static_cast<size_t>(y)]); }
  uint16_t* row16(int y) const { return reinterpret_cast<uint16_t*>(rows[static_cast<size_t>(y)]); }

 private:
  std::unique_ptr<uint8_t[]> storage_;
};

// The 8-bit coverage bitmap a graphics callback renders label text into: glyph pixels nonzero on
// zero. The caller owns the pixels and makes the stride equal to the width.
struct ZGTextBitmap {
  int32_t height = 0;
  int32_t width = 0;
  int32_t stride = 0;
  uint8_t* pixels = nullptr;
};

// A measured text size in pixels.
struct ZGSize {
  int32_t width = 0;
  int32_t height = 0;
};
