/*
 * Draws a centred row of page dots and turns taps into single page steps. The current index is
 * kept within the page count whichever of the two is set, and only a tap that changes the page
 * sends the value-changed event.
 */
#include "platform/ui/page_control.hpp"

#include <algorithm>

namespace platform {

PageControl::PageControl(const Rect& frame) : Control(frame) { setOpaque(false); }

void PageControl::setNumberOfPages(int pages) {
  pages_ = std::max(0, pages);
  // Going from 5 pages to 3 while on index 4 moves to index 2; with no pages the index is 0.
  current_ = std::clamp(current_, 0, std::max(0, pages_ - 1));
  updateVisibility();
  setNeedsDisplay();
}

void PageControl::setCurrentPage(int page) {
  current_ = std::clamp(page, 0, std::max(0, pages_ - 1));
  setNeedsDisplay();
}

void PageControl::setHidesForSinglePage(bool hides) {
  hidesForSinglePage_ = hides;
  updateVisibility();
}

void PageControl::updateVisibility() {
  if (hidesForSinglePage_) setHidden(pages_ <= 1);
}

Size PageControl::sizeForNumberOfPages(int pages) const {
  if (pages <= 0) return {0, 0};
  // Gaps lie only between dots: 3 pages take 3 × 7 + 2 × 9 = 39 points.
  return {pages * kDotSize + (pages - 1) * kDotSpacing, 37};
}

void PageControl::endTrackingWithTouch(const Touch& touch, const Event* event) {
  Point p = touch.locationInView(this);
  if (!bounds().contains(p) || pages_ <= 1) return;
  int next = p.x < bounds().midX() ? current_ - 1 : current_ + 1;
  // A tap past the first or last page does nothing; there is no wrapping round.
  if (next < 0 || next >= pages_) return;
  current_ = next;
  setNeedsDisplay();
  sendActionsForControlEvents(ControlEventValueChanged, event);
}

void PageControl::drawRect(BitmapContext& context, const Rect&) {
  if (pages_ <= 0) return;
  Rect b = bounds();
  double width = sizeForNumberOfPages(pages_).width;
  // In a 100-point view, 3 dots start at x 30.5, 46.5 and 62.5.
  double x = b.midX() - width / 2;
  double y = b.midY() - kDotSize / 2;
  context.save();
  for (int i = 0; i < pages_; ++i) {
    Color c = i == current_ ? currentDotColor_.value_or(Color::whiteColor()) : dotColor_.value_or(Color::white(1, 0.3));
    context.setFillColor(c);
    context.fillEllipse(Rect(x + i * (kDotSize + kDotSpacing), y, kDotSize, kDotSize));
  }
  context.restore();
}

}  // namespace platform
