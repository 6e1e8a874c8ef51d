#include "platform/graphics/text_engine_start.hpp"

#include "platform/graphics/backend/text_engine.hpp"
#include "platform/graphics/bitmap_context.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/text.hpp"

namespace platform {

void prepareTextEngine() { detail::TextEngine::shared(); }

void warmSystemFonts() {
  // Han, Latin letters and digits: the faces of the fonts that serve them, in the regular and the
  // bold system font.
  constexpr std::string_view kSample = "地图路线 Map 0123";
  auto context = BitmapContext::create(Size{160, 20}, 2.0);
  for (const auto& font : {Font::systemFont(14), Font::boldSystemFont(14)}) {
    sizeOfText(kSample, *font);
    if (context) drawText(*context, kSample, Point{0, 0}, *font);
  }
}

}  // namespace platform
