#pragma once
// The engine's text and image services on the platform's drawing: label text rendered into 8-bit
// coverage, text measured from cached advance tables of the bold label font, images loaded by
// name or file path into engine bitmaps, and three generated images (the accuracy disc, the
// route-arrow strip and the "[drawFlag:…]" marker bubbles).
//
// Any thread: the textures thread draws and measures labels, the main thread loads icons. The
// advance tables and the font name are guarded by one mutex; drawing shares nothing.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "map/render/map_graphics.hpp"
#include "map/render/zg_bitmap.hpp"

class GLMapGraphicsImpl : public IMapGraphics {
 public:
  GLMapGraphicsImpl();

  // Renders count UTF-16 units into the caller's bitmap (cleared first), from its top-left
  // corner, at fontSize points scaled by the density (2 doubles the glyphs).
  void drawString(ZGTextBitmap& bitmap, const uint16_t* text, int count, int fontSize, float density);
  // Width: the sum of the advances of "Helvetica-Bold" at fontSize pixels (a unit above 255
  // counts the font size); height: fontSize + 2, or (0, 0) for no text.
  ZGSize calcTextSize(const uint16_t* text, int count, int fontSize);
  // The named image (code 1: the name is a file path) as a 32-bit engine bitmap, or null.
  std::unique_ptr<ZGBitmap> loadImage(const char* name, int code);

  std::unique_ptr<ZGBitmap> createLocationCircleTexture();
  std::unique_ptr<ZGBitmap> createRouteArrowTexture();
  std::unique_ptr<ZGBitmap> createDrawFlagTexture(std::string_view text);

  static bool isRetina();
  // The font label text is drawn in ("Helvetica", "STHeitiSC-Medium" in satellite mode);
  // measuring always uses the advances of "Helvetica-Bold".
  void setFontName(std::string name);
  std::string fontName() const;
  // Whether the advance table of a size was built (for tests).
  bool hasAdvanceTable(int fontSize) const;

  // IMapGraphics, for the renderer's own label drawing (tools).
  void drawString(ZGTextBitmap& bitmap, std::span<const uint16_t> text, int fontSize, float density) override {
    drawString(bitmap, text.data(), static_cast<int>(text.size()), fontSize, density);
  }
  ZGSize calcTextSize(std::span<const uint16_t> text, int fontSize) override {
    return calcTextSize(text.data(), static_cast<int>(text.size()), fontSize);
  }

 private:
  using AdvanceTable = std::array<uint8_t, 256>;
  const AdvanceTable& updateFontSize(int fontSize);

  mutable std::mutex mutex_;
  std::map<int, AdvanceTable> dictionaryFontSizes_;
  std::string fontName_ = "Helvetica";
};
