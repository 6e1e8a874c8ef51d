#pragma once
// Measuring and drawing plain text in one font. Sizes are in points and are the text's layout
// box (advances and line heights), not its ink. Empty text measures as a zero size.
// Any thread (the text engine serialises Pango); drawing uses the context's fill colour,
// stroke settings, text drawing mode and shadow.
#include <string_view>

#include "platform/graphics/bitmap_context.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/geometry.hpp"

namespace platform {

enum class LineBreakMode {
  WordWrapping,
  CharWrapping,
  Clipping,
  TruncatingHead,
  TruncatingTail,
  TruncatingMiddle,
};

enum class TextAlignment { Left, Center, Right, Justified, Natural };

// Without wrapping: as wide as the widest line; only line breaks in the text start new lines.
Size sizeOfText(std::string_view text, const Font& font);
// Wrapped within size.width; only the lines that fit in size.height count (at least one).
// Truncating and clipping modes wrap by words and cut the last line that fits.
Size sizeOfText(std::string_view text, const Font& font, Size constraint,
                LineBreakMode mode = LineBreakMode::WordWrapping);
// One line no wider than width: the first line as the mode wraps, cuts or truncates it.
Size sizeOfText(std::string_view text, const Font& font, double width, LineBreakMode mode);

// Draws the text unwrapped with its top left corner at point; returns the drawn size.
Size drawText(BitmapContext& context, std::string_view text, Point point, const Font& font);
// Draws the text wrapped in the rectangle (the lines that fit), aligned within its width.
Size drawText(BitmapContext& context, std::string_view text, const Rect& rect, const Font& font,
              LineBreakMode mode = LineBreakMode::WordWrapping,
              TextAlignment alignment = TextAlignment::Left);
// Draws one line (up to the first line break) in the rectangle's width, cut or truncated by
// mode.
Size drawTextLine(BitmapContext& context, std::string_view text, const Rect& rect, const Font& font,
                  LineBreakMode mode, TextAlignment alignment = TextAlignment::Left);

// Forgets cached measurements (memory warnings).
void purgeTextMeasurementCache();

}  // namespace platform
