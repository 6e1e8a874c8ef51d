/*
 * Measures and draws a string in one font, centred vertically in the view. Setters store their
 * value and request a redraw, with setText skipping unchanged text. Drawing goes from drawRect
 * through textRectForBounds to drawTextInRect, while sizeThatFits shares the same textSize
 * measurement.
 */
#include "platform/ui/label.hpp"

#include <cmath>

namespace platform {

Label::Label(const Rect& frame) : View(frame), font_(Font::systemFont(17)) {
  setOpaque(false);
  setUserInteractionEnabled(false);
}

void Label::changed() {
  setNeedsDisplay();
}

void Label::setText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  changed();
}
void Label::setFont(FontRef font) {
  // A null font falls back to the 17-point system font.
  font_ = font ? std::move(font) : Font::systemFont(17);
  changed();
}
void Label::setTextColor(const Color& color) { textColor_ = color; changed(); }
void Label::setHighlightedTextColor(std::optional<Color> color) { highlightedTextColor_ = color; changed(); }
void Label::setHighlighted(bool highlighted) { highlighted_ = highlighted; changed(); }
void Label::setEnabled(bool enabled) { enabled_ = enabled; changed(); }
void Label::setShadowColor(std::optional<Color> color) { shadowColor_ = color; changed(); }
void Label::setShadowOffset(Size offset) { shadowOffset_ = offset; changed(); }
void Label::setTextAlignment(TextAlignment alignment) { alignment_ = alignment; changed(); }
void Label::setNumberOfLines(int lines) { numberOfLines_ = std::max(0, lines); changed(); }
void Label::setLineBreakMode(LineBreakMode mode) { lineBreakMode_ = mode; changed(); }

Size Label::textSize(double width, int lines) const {
  if (text_.empty() || !font_) return {0, 0};
  if (lines == 1) return sizeOfText(text_, *font_, width, lineBreakMode_);
  // With a line height of 20, three lines allow a height of 60. Zero lines means no limit, for
  // which 1e7 stands in.
  double height = lines > 0 ? lines * font_->lineHeight() : 1e7;
  return sizeOfText(text_, *font_, Size{width, height}, lineBreakMode_);
}

Rect Label::textRectForBounds(const Rect& bounds, int numberOfLines) const {
  Size size = textSize(bounds.width(), numberOfLines);
  // Caps the height to the bounds but leaves room for one line. With bounds 10 high and a line of
  // 20, the height stays 20 and the top sits at -5, so the line overflows evenly.
  size.height = std::min(size.height, std::max(bounds.height(), font_ ? font_->lineHeight() : 0));
  return Rect(bounds.minX(), bounds.minY() + (bounds.height() - size.height) / 2, bounds.width(), size.height);
}

void Label::drawTextInRect(BitmapContext& context, const Rect& rect) {
  if (text_.empty() || !font_) return;
  Color color = textColor_;
  if (highlighted_ && highlightedTextColor_) color = *highlightedTextColor_;
  // Dims whichever colour was chosen, highlighted or not: alpha 0.5 becomes 0.22.
  if (!enabled_) color = color.withAlpha(color.alpha * 0.44);
  // Keeps the fill colour and shadow from leaking into later drawing.
  context.save();
  context.setFillColor(color);
  if (shadowColor_ && shadowColor_->alpha > 0) context.setShadow(shadowOffset_, 0, *shadowColor_);
  if (numberOfLines_ == 1) {
    drawTextLine(context, text_, rect, *font_, lineBreakMode_, alignment_);
  } else {
    drawText(context, text_, rect, *font_, lineBreakMode_, alignment_);
  }
  context.restore();
}

void Label::drawRect(BitmapContext& context, const Rect&) {
  drawTextInRect(context, textRectForBounds(bounds(), numberOfLines_));
}

Size Label::sizeThatFits(Size size) const {
  double width = size.width > 0 ? size.width : 1e7;
  // A single line is measured unconstrained, so the offered width does not truncate it.
  Size s = textSize(numberOfLines_ == 1 ? 1e7 : width, numberOfLines_);
  // Rounds up, so a width of 40.2 becomes 41 and the text still fits.
  return {std::ceil(s.width), std::ceil(s.height)};
}

}  // namespace platform
