#pragma once
// The platform's text services as the renderer sees them: label text drawn into 8-bit coverage
// and measured from glyph advances. The map view supplies the real implementation; the renderer
// never draws glyphs itself. Called on the thread that renders labels.
#include <cstdint>
#include <span>

#include "map/render/zg_bitmap.hpp"

class IMapGraphics {
 public:
  virtual ~IMapGraphics() = default;
  // Renders the UTF-16 text into the coverage bitmap (cleared first), left-aligned from (0, 0);
  // the bitmap's width, height and stride are the caller's. Nothing for empty text.
  virtual void drawString(ZGTextBitmap& bitmap, std::span<const uint16_t> text, int fontSize, float density) = 0;
  // Width: the sum of the advances (a unit above 255 counts the font size); height: font size + 2,
  // or 0 for empty text.
  virtual ZGSize calcTextSize(std::span<const uint16_t> text, int fontSize) = 0;
};
