/*
 * Shows either an image or a spinner in the button and swaps them behind a shrink and grow
 * animation. A new image or a change of validity starts the shrink; its end handler picks what to
 * show from the current validity and then restores the size. The spinner sits inside the image
 * view, so one transform scales both.
 */
#include "map/view/gv_location_button.hpp"

#include "platform/foundation/main_thread.hpp"
#include "platform/ui/ui_types.hpp"

namespace {

constexpr const char* kSwapAnimation = "GVLocationButtonSwap";

}  // namespace

GVLocationButton::GVLocationButton(const platform::Rect& frame) : platform::Button(frame) {
  const platform::Rect b = bounds();
  // For a button of 40 by 40 this gives a 36 by 36 image view at (2, 1), with 2 free on the left
  // and right, 1 above and 3 below.
  foregroundImageView_ =
      std::make_shared<platform::ImageView>(platform::Rect(b.x() + 2, b.y() + 1, b.width() - 4, b.height() - 4));
  foregroundImageView_->setAutoresizingMask(platform::ViewAutoresizingFlexibleWidth |
                                            platform::ViewAutoresizingFlexibleHeight);
  addSubview(foregroundImageView_);

  indicatorView_ = std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorViewStyle::Gray);
  const platform::Rect inner = foregroundImageView_->bounds();
  indicatorView_->setCenter({inner.x() + inner.width() / 2, inner.y() + inner.height() / 2 + 1});
  indicatorView_->setHidesWhenStopped(true);
  foregroundImageView_->addSubview(indicatorView_);
}

// The second argument is ignored: one image serves whatever value is passed.
void GVLocationButton::setImage(platform::ImageRef image, unsigned) { setImageAnimated(std::move(image), true); }

void GVLocationButton::setImageAnimated(platform::ImageRef image, bool animated) {
  platform::assertMainThread("GVLocationButton::setImageAnimated");
  foregroundImage_ = std::move(image);
  // The spinner stays until a fix arrives; the image is shown then.
  if (!locationValid_ && indicatorView_->isAnimating()) return;
  if (!animated) {
    foregroundImageView_->setImage(foregroundImage_);
    return;
  }
  platform::View::beginAnimations(kSwapAnimation);
  platform::View::setAnimationDuration(kShrinkSeconds);
  platform::View::setAnimationDelegate(shared_from_this());
  std::weak_ptr<platform::View> weak = weak_from_this();
  platform::View::setAnimationDidStopSelector([weak](const std::string& id, bool finished, void* context) {
    if (auto self = std::static_pointer_cast<GVLocationButton>(weak.lock())) self->animationDidStop(id, finished, context);
  });
  foregroundImageView_->setTransform(platform::AffineTransform::scaling(kShrunkScale, kShrunkScale));
  platform::View::commitAnimations();
}

void GVLocationButton::animationDidStop(const std::string&, bool finished, void*) {
  // Validity is read now, not when the shrink began, so a change in between is honoured.
  if (locationValid_) {
    foregroundImageView_->setImage(foregroundImage_);
    indicatorView_->stopAnimating();
  } else {
    foregroundImageView_->setImage(nullptr);
    indicatorView_->startAnimating();
  }
  if (finished) {
    platform::View::animateWithDuration(kGrowSeconds, [this] {
      foregroundImageView_->setTransform(platform::AffineTransform::identity());
    });
  } else {
    // After an interrupted shrink the view jumps straight back to full size, so it is not left
    // small.
    platform::View::performWithoutAnimation(
        [this] { foregroundImageView_->setTransform(platform::AffineTransform::identity()); });
  }
}

void GVLocationButton::setLocationValid(bool valid) {
  platform::assertMainThread("GVLocationButton::setLocationValid");
  if (valid == locationValid_) return;
  locationValid_ = valid;
  // The flag must be set first, since setImageAnimated tests it to let the image replace a running
  // spinner. The stored image is passed again because only the validity changed.
  setImageAnimated(foregroundImage_, true);
}
