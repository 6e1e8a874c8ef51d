#pragma once
// The renderer's text callbacks on the platform's text drawing: bold system font, coverage from an
// alpha-only bitmap, measured with the platform's layout (height font size + 2). The map view's
// graphics callbacks live in this folder; the tile tool uses the same one. Any thread: the
// platform's text engine serialises the calls.
#include "map/render/map_graphics.hpp"

class PlatformMapGraphics : public IMapGraphics {
 public:
  void drawString(ZGTextBitmap& bitmap, std::span<const uint16_t> text, int fontSize, float density) override;
  ZGSize calcTextSize(std::span<const uint16_t> text, int fontSize) override;
};
