/*
 * Strokes a full black ring and then, over it, a coloured arc whose length follows percent_, a
 * fraction of the circle: 0.25 ends at 3 o'clock. At 0 or below only the ring is drawn.
 */
#include "taxi/forms/gv_taxi_circle_view.hpp"

#include <cmath>

#include "platform/graphics/bitmap_context.hpp"

using namespace platform;

GVTaxiCircleView::GVTaxiCircleView(const Rect& frame) : View(frame) {
  setBackgroundColor(Color::clear());
  setClipsToBounds(false);
}

void GVTaxiCircleView::drawRect(BitmapContext& context, const Rect&) {
  const Rect area = bounds();
  const Point centre(area.width() / 2, area.height() / 2);
  // The 2 is half the line width, so the stroke's outer edge meets the left and right bounds.
  const double radius = area.width() / 2 - 2;
  context.setLineWidth(kLineWidth);
  context.setLineCap(LineCap::Round);
  context.setStrokeColor(Color::black());
  context.beginPath();
  context.addArc(centre, radius, 0, 2 * M_PI, false);
  context.strokePath();
  if (percent_ <= 0) return;
  context.setStrokeColor(color_);
  context.beginPath();
  // Clockwise on screen from 12 o'clock (the context's clockwise flag is the screen's).
  context.addArc(centre, radius, -M_PI / 2, percent_ * 2 * M_PI - M_PI / 2, true);
  context.strokePath();
}
