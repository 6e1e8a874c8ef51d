#pragma once

#include "map/render/map_graphics.hpp"

// Label text for the tool through the platform's text drawing (Pango): bold system font, coverage
// from an alpha-only bitmap. Measures with the platform's layout, height font size + 2.
class PlatformMapGraphics : public IMapGraphics {
 public:
  void drawString(ZGTextBitmap& bitmap, std::span<const uint16_t> text, int fontSize, float density) override;
  ZGSize calcTextSize(std::span<const uint16_t> text, int fontSize) override;
};
