/*
 * Measures the text with the label's font to find where the line goes, and fills it as a thin
 * rectangle after the label has drawn, so it lies over the text. The setters ask for a redraw
 * because the rectangle is worked out anew on each draw.
 */
#include "widgets/gv_strike_through_label_view.hpp"

#include "core/gv_nsstring.hpp"
#include "platform/foundation/text.hpp"
#include "platform/graphics/bitmap_context.hpp"

using namespace platform;

GVStrikeThroughLabelView::GVStrikeThroughLabelView(const Rect& frame) : Label(frame) {}

void GVStrikeThroughLabelView::setStrikeThroughRGB(double r, double g, double b, double a) {
  r_ = r;
  g_ = g;
  b_ = b;
  a_ = a;
  setNeedsDisplay();
}

void GVStrikeThroughLabelView::setStartEndPos(int start, int end) {
  start_ = start;
  end_ = end;
  setNeedsDisplay();
}

Rect GVStrikeThroughLabelView::strikeThroughRect(const Rect& rect) const {
  const std::string& content = text();
  const auto length = static_cast<int>(utf16Length(content));
  double struck = GVNSString::sizeWithFont(*font(), content).width;
  double offset = 0;
  // The initial 0 and 0 fail this test, which leaves the offset at 0 and the whole text's width as
  // the line length.
  if (start_ >= 0 && start_ < end_) {
    if (start_ < length) offset = GVNSString::sizeWithFont(*font(), utf16Substring(content, 0, start_)).width;
    if (end_ < length) {
      // The end index is included, hence the + 1: start 2 and end 4 measure three UTF-16 units.
      struck = GVNSString::sizeWithFont(*font(), utf16Substring(content, start_, end_ - start_ + 1)).width;
    }
  }
  double x = offset;
  if (textAlignment() == TextAlignment::Right) {
    x = rect.width() - struck;
  } else if (textAlignment() == TextAlignment::Center) {
    x = offset / 2 + (rect.width() / 2 - struck / 2);
  }
  return Rect(x, rect.height() / 2, struck, 1);
}

void GVStrikeThroughLabelView::drawRect(BitmapContext& context, const Rect& rect) {
  Label::drawRect(context, rect);
  // The line is placed in the whole bounds, as the text is centred in them.
  if (!enableStrikeThrough_) return;
  context.setFillColor(Color::rgba(r_ / 255, g_ / 255, b_ / 255, a_));
  context.fillRect(strikeThroughRect(bounds()));
}
