/*
 * Chains three view animations through their stop callbacks. startAnimation stores the view, the
 * action and the starting frame, then runStage animates to one scale and names the method that
 * begins the next stage, until animationDidStop3 runs the action.
 */
#include "widgets/gv_elastic_animation.hpp"

#include "platform/foundation/main_thread.hpp"

using namespace platform;

void GVElasticAnimation::startAnimation(std::shared_ptr<View> view, Point anchorPoint, std::function<void()> selector) {
  assertMainThread("GVElasticAnimation::startAnimation");
  // The stage callbacks hold only a weak pointer, so this reference keeps the chain going after
  // the caller lets go.
  self_ = shared_from_this();
  view_ = std::move(view);
  anchorPoint_ = anchorPoint;
  selector_ = std::move(selector);
  // With no view the action is dropped without being run.
  if (!view_) {
    self_.reset();
    return;
  }
  // Must be read before the transform below, which changes what frame() reports.
  backupFrame_ = view_->frame();
  view_->setTransform(AffineTransform::scaling(kStartScale, kStartScale));
  runStage(kStage1Seconds, AffineTransform::scaling(kStage1Scale, kStage1Scale), &GVElasticAnimation::animationDidStop1);
}

void GVElasticAnimation::runStage(double seconds, const AffineTransform& transform, StopCallback next) {
  View::beginAnimations("GVElasticAnimation");
  View::setAnimationDuration(seconds);
  View::setAnimationCurve(AnimationCurve::EaseInOut);
  View::setAnimationDelegate(shared_from_this());
  std::weak_ptr<GVElasticAnimation> weak = weak_from_this();
  View::setAnimationDidStopSelector([weak, next](const std::string&, bool finished, void*) {
    if (auto self = weak.lock()) ((*self).*next)(finished);
  });
  view_->setTransform(transform);
  View::commitAnimations();
}

void GVElasticAnimation::animationDidStop1(bool) {
  runStage(kStage2Seconds, AffineTransform::scaling(kStage2Scale, kStage2Scale), &GVElasticAnimation::animationDidStop2);
}

void GVElasticAnimation::animationDidStop2(bool) {
  runStage(kStage3Seconds, AffineTransform::identity(), &GVElasticAnimation::animationDidStop3);
}

void GVElasticAnimation::animationDidStop3(bool) {
  // Let go of the self-reference only when this call returns.
  std::shared_ptr<GVElasticAnimation> keep = std::move(self_);
  if (selector_) selector_();
}

void GVElasticAnimation::updateFrame(double scale) {
  if (!view_) return;
  // The anchor stays in place: at scale 0.5 with anchor x 40, the origin moves right by 20 and the
  // anchor lies 20 from it.
  view_->setFrame(Rect(backupFrame_.x() + anchorPoint_.x * (1 - scale), backupFrame_.y() + anchorPoint_.y * (1 - scale),
                       scale * backupFrame_.width(), scale * backupFrame_.height()));
}
