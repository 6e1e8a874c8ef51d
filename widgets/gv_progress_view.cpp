/*
 * Sizes the fill only when the progress is set, while the track follows the view's width by
 * autoresizing, so images and frame should be in place before setProgress is called.
 */
#include "widgets/gv_progress_view.hpp"

#include <algorithm>
#include <cmath>

#include "platform/foundation/main_thread.hpp"

using namespace platform;

GVProgressView::GVProgressView(const Rect& frame) : View(frame) {
  background_ = std::make_shared<ImageView>(bounds());
  background_->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  addSubview(background_);
  foreground_ = std::make_shared<ImageView>(Rect());
  foreground_->setClipsToBounds(true);
  addSubview(foreground_);
  setBackgroundColor(std::nullopt);
}

void GVProgressView::setMinimumTrackImage(ImageRef image) { foreground_->setImage(std::move(image)); }

void GVProgressView::setMaximumTrackImage(ImageRef image) { background_->setImage(std::move(image)); }

void GVProgressView::setProgress(float progress) {
  assertMainThread("GVProgressView::setProgress");
  progress_ = std::clamp(progress, 0.0f, 1.0f);
  const double width = std::trunc(progress_ * bounds().width());
  const auto& image = foreground_->image();
  // At width 200 a progress of 0.333 gives 66 points. An image 80 wide is then cut at 66, which
  // relies on the fill clipping; one 10 wide is stretched.
  foreground_->setContentMode(image && width < image->size().width ? ContentMode::Left : ContentMode::ScaleToFill);
  foreground_->setFrame(Rect(0, 0, width, bounds().height()));
}
