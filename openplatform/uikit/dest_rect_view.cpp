/*
 * Draws a thin frame just inside its own bounds, using four filled strips and no stroke.
 */
#include "openplatform/uikit/dest_rect_view.hpp"

#include "platform/graphics/bitmap_context.hpp"

using namespace platform;

DestRectView::DestRectView(const Rect& frame) : View(frame) {
  setBackgroundColor(std::nullopt);
  setUserInteractionEnabled(false);
}

void DestRectView::drawRect(BitmapContext& context, const Rect&) {
  const Rect b = bounds();
  context.setFillColor(Color::whiteColor());
  context.fillRect(Rect(0, 0, b.width(), 1));
  // The far strips start one point inside the edge: at a height of 100 this one begins at 99.
  context.fillRect(Rect(0, b.height() - 1, b.width(), 1));
  context.fillRect(Rect(0, 0, 1, b.height()));
  context.fillRect(Rect(b.width() - 1, 0, 1, b.height()));
}
