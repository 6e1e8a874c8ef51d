/*
 * Draws one line in three runs from left to right, each starting where the previous one ended. The
 * middle run is the label's own text, shortened and bold at the normal font's point size; the
 * outer runs use the normal font and text colour.
 */
#include "widgets/gv_attributed_label.hpp"

#include "platform/foundation/text.hpp"
#include "platform/graphics/bitmap_context.hpp"
#include "platform/graphics/text.hpp"

using namespace platform;

GVAttributedLabel::GVAttributedLabel(const Rect& frame) : Label(frame) {}

// Lengths are UTF-16 units: 20 units ending in a double quote become 15 units, "..." and the
// quote, 19 in total.
std::string GVAttributedLabel::shortenedText(const std::string& text) {
  if (utf16Length(text) <= kMaxEmphasizedLength) return text;
  std::string shortened = utf16Substring(text, 0, kMaxEmphasizedLength) + "...";
  if (!text.empty() && text.back() == '"') shortened += '"';
  return shortened;
}

void GVAttributedLabel::drawRect(BitmapContext& context, const Rect&) {
  const FontRef& normal = font();
  const FontRef emphasis = Font::boldSystemFont(normal->pointSize());
  const Color emphasized = emphasizedColor_.value_or(Color::whiteColor());
  std::optional<std::string> pre = preText_;
  std::optional<std::string> post = postText_;
  // Setting just one outer text suppresses both defaults, and the unset side is not drawn.
  if (!pre && !post) {
    pre = kDefaultPreText;
    post = kDefaultPostText;
  }
  const Rect b = bounds();
  // One line, centred vertically as a label draws it.
  auto drawPart = [&](const std::string& text, double x, const Font& partFont, const Color& color) {
    context.setFillColor(color);
    const double top = b.y() + (b.height() - partFont.lineHeight()) / 2;
    // The width is clamped at 0 for runs that start beyond the right edge.
    return drawTextLine(context, text, Rect(b.x() + x, top, std::max(0.0, b.width() - x), partFont.lineHeight()),
                        partFont, LineBreakMode::Clipping)
        .width;
  };
  context.save();
  context.setShadow(Size{0, -1}, 0, Color::black());
  double x = 0;
  if (pre) x += drawPart(*pre, x, *normal, textColor());
  x += drawPart(shortenedText(text()), x, *emphasis, emphasized);
  if (post) drawPart(*post, x, *normal, textColor());
  context.restore();
}
