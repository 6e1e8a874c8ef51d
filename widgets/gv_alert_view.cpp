/*
 * Centres the panel over a new dimming view, pops it in, and later shrinks it out and removes
 * both. Each animation's completion carries the next step and runs it only when the animation
 * finished and the panel still exists.
 */
#include "widgets/gv_alert_view.hpp"

#include "platform/foundation/main_thread.hpp"
#include "platform/graphics/path.hpp"

using namespace platform;

GVAlertView::GVAlertView(const Rect& frame) : View(frame), originalFrame_(frame) {
  setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleRightMargin |
                      ViewAutoresizingFlexibleTopMargin | ViewAutoresizingFlexibleBottomMargin);
}

void GVAlertView::setIsShadowShow(bool show) {
  if (layerSupportsShadow()) {
    Layer& l = layer();
    l.setShadowColor(show ? Color::black() : Color::clear());
    l.setShadowOpacity(show ? 0.8 : 0);
    l.setShadowOffset(Size{0, 2});
    l.setShadowRadius(show ? 3 : 0);
    l.setMasksToBounds(false);
    // The path is taken from the bounds at this moment; after a resize the shadow keeps the old
    // shape until this is called again.
    l.setShadowPath(Path::rect(bounds()));
  }
  isShadowShow_ = show;
}

void GVAlertView::showInView(View& view) {
  assertMainThread("GVAlertView::showInView");
  backgroundView_ = std::make_shared<View>(view.bounds());
  backgroundView_->setBackgroundColor(Color::black());
  backgroundView_->setAlpha(kDimmingAlpha);
  backgroundView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  // Added before the panel, so the dimming lies beneath it.
  view.addSubview(backgroundView_);

  const Size area = view.bounds().size, own = bounds().size;
  // A panel of 200 by 100 in an area of 320 by 480 lands at (60, 190). Its own origin is ignored;
  // only its size counts.
  setFrame(Rect((area.width - own.width) * 0.5, (area.height - own.height) * 0.5, own.width, own.height));
  view.addSubview(std::static_pointer_cast<GVAlertView>(shared_from_this()));

  setTransform(AffineTransform::scaling(0.1, 0.1));
  setAlpha(0);
  std::weak_ptr<View> weak = weak_from_this();
  View::animateWithDuration(
      kAnimationSeconds,
      [this] {
        setTransform(AffineTransform::scaling(1.1, 1.1));
        setAlpha(1);
      },
      [weak](bool finished) {
        auto self = weak.lock();
        // An interrupted pop-in must not start the settling step, which would compete with
        // whatever replaced it, such as hide.
        if (!finished || !self) return;
        View::beginAnimations("GVAlertViewSettle");
        self->setTransform(AffineTransform::identity());
        View::commitAnimations();
      });
}

void GVAlertView::hide() {
  assertMainThread("GVAlertView::hide");
  std::weak_ptr<View> weak = weak_from_this();
  View::animateWithDuration(
      kAnimationSeconds,
      [this] {
        setTransform(AffineTransform::scaling(0.8, 0.8));
        setAlpha(0);
      },
      [weak](bool finished) {
        auto self = std::static_pointer_cast<GVAlertView>(weak.lock());
        if (!finished || !self) return;
        // The shrink is undone before the frame is restored, so the frame is not applied to a
        // panel still scaled to 0.8. Alpha stays 0 until showInView raises it again.
        self->setTransform(AffineTransform::identity());
        self->setFrame(self->originalFrame_);
        if (self->backgroundView_) self->backgroundView_->removeFromSuperview();
        self->removeFromSuperview();
      });
}
