/*
 * Shows an attributed string: setText stores a changed value and asks for a redraw, and drawRect
 * lays it out in the rect it receives, skipping empty text.
 */
#include "widgets/gv_attributed_text_label.hpp"

#include "platform/ui/ui_types.hpp"

using namespace platform;

GVAttributedTextLabel::GVAttributedTextLabel(const Rect& frame) : View(frame) {
  setBackgroundColor(Color::clear());
  setContentMode(ContentMode::Redraw);
}

void GVAttributedTextLabel::setText(const AttributedString& text) {
  if (text == text_) return;
  text_ = text;
  setNeedsDisplay();
}

void GVAttributedTextLabel::drawRect(BitmapContext& context, const Rect& rect) {
  if (text_.empty()) return;
  drawAttributedString(context, text_, rect);
}
