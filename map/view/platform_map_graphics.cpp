/*
 * Draws and measures label text for the renderer. Both methods turn the UTF-16 units into UTF-8
 * and use the bold system font at the requested size, so the measured width fits the text later
 * drawn. Drawing happens in a context of its own, whose coverage is then copied into the caller's
 * bitmap.
 */
#include "map/view/platform_map_graphics.hpp"

#include <cmath>
#include <cstring>

#include "platform/foundation/text.hpp"
#include "platform/graphics/bitmap_context.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/text.hpp"

namespace {

std::string utf8Of(std::span<const uint16_t> text) {
  return platform::fromUTF16(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

}  // namespace

void PlatformMapGraphics::drawString(ZGTextBitmap& bitmap, std::span<const uint16_t> text, int fontSize,
                                     float density) {
  if (bitmap.pixels == nullptr || bitmap.width <= 0 || bitmap.height <= 0) return;
  // Cleared before the checks below, so empty text or a failed context leaves a blank bitmap.
  std::memset(bitmap.pixels, 0, static_cast<size_t>(bitmap.height) * bitmap.stride);
  if (text.empty()) return;
  auto context = platform::BitmapContext::createWithPixels(bitmap.width, bitmap.height, platform::BitmapFormat::AlphaOnly);
  if (!context) return;
  // Points drawn at the screen's density: on a 2x screen the glyphs are twice as tall.
  const double scale = density > 1.0f ? density : 1.0;
  context->scaleBy(scale, scale);
  context->setFillColor(platform::Color::black());
  platform::drawText(*context, utf8Of(text), platform::Point{0, 0}, *platform::Font::boldSystemFont(fontSize));
  context->copyPixels({bitmap.pixels, static_cast<size_t>(bitmap.height) * bitmap.stride}, bitmap.stride);
}

ZGSize PlatformMapGraphics::calcTextSize(std::span<const uint16_t> text, int fontSize) {
  if (text.empty()) return {};
  const platform::Size size = platform::sizeOfText(utf8Of(text), *platform::Font::boldSystemFont(fontSize));
  // Rounded up to whole units: 41.2 wide at size 12 gives 42 × 14. Density plays no part here.
  return {static_cast<int32_t>(std::ceil(size.width)), fontSize + 2};
}
