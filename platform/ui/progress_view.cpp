/*
 * Paints the track over the whole bounds and then the progress on top of it, each from its image
 * or else from a tint colour.
 */
#include "platform/ui/progress_view.hpp"

#include <algorithm>

namespace platform {

ProgressView::ProgressView(ProgressViewStyle style) : View(Rect(0, 0, 150, 2)), style_(style) { setOpaque(false); }

void ProgressView::setProgress(double progress, bool) {
  // Out-of-range values are pulled in, 1.4 to 1, so the filled part never passes the end of the
  // track.
  progress_ = std::clamp(progress, 0.0, 1.0);
  setNeedsDisplay();
}

void ProgressView::drawRect(BitmapContext& context, const Rect&) {
  Rect b = bounds();
  // At 0.25 a bar 150 points wide is filled for 37.5.
  Rect done(b.minX(), b.minY(), b.width() * progress_, b.height());
  context.save();
  if (trackImage_) {
    context.drawImage(*trackImage_, b);
  } else {
    context.setFillColor(trackTint_.value_or(Color::rgb255(183, 183, 183)));
    context.fillRect(b);
  }
  if (done.width() > 0) {
    if (progressImage_) {
      context.drawImage(*progressImage_, done);
    } else {
      context.setFillColor(progressTint_.value_or(Color::rgb255(0, 122, 255)));
      context.fillRect(done);
    }
  }
  context.restore();
}

Size ProgressView::sizeThatFits(Size size) const {
  // A track image sets the height; without one the bar is 2 points high.
  double height = trackImage_ ? trackImage_->size().height : 2;
  return {size.width > 0 ? size.width : 150, height};
}

}  // namespace platform
