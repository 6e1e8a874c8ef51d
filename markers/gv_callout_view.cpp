/*
 * Runs the life of the shared bubble: opening on a marker, following it, updating, taking taps and
 * closing. setOwner stores the marker in user_, lays the bubble out, pans the map and starts the
 * pop-in; clear undoes all that and has to run before another marker's content is shown. Update
 * notifications lay the bubble out again, but during the pop-in they are skipped and
 * animationDidStop catches up by comparing the labels with the model. A background button over the
 * whole body takes the touches, which highlight the pieces and may reach the owner's overlay.
 */
#include "markers/gv_callout_view.hpp"

#include "map/view/gv_map_view.hpp"
#include "markers/gv_annotation_view.hpp"
#include "markers/gv_marker_layer_services.hpp"
#include "markers/gv_overlay.hpp"
#include "markers/gv_overlay_type.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/image_library.hpp"
#include "widgets/gv_color.hpp"
#include "widgets/gv_elastic_animation.hpp"

using platform::ImageView;

namespace {

// Set by the constructor and reset by the destructor, which lets existingCalloutView answer
// without making a bubble.
GVCalloutView* gCallout = nullptr;

// A bubble piece: its normal and pressed images, stretched from the caps where it has them.
std::shared_ptr<ImageView> piece(const char* normal, const char* pressed, int leftCap = -1) {
  platform::ImageRef image = platform::imageNamed(normal), highlighted = platform::imageNamed(pressed);
  if (leftCap >= 0) {
    // The cap keeps the first leftCap points of the width unstretched, so a rounded end holds its
    // shape when the piece is drawn wider. The default of -1 leaves the image as it is.
    image = image->stretchableImage(leftCap, 0);
    highlighted = highlighted->stretchableImage(leftCap, 0);
  }
  return std::make_shared<ImageView>(image, highlighted);
}

}  // namespace

const std::shared_ptr<GVCalloutView>& GVCalloutView::defaultCalloutView() {
  static platform::NeverDestroyed<std::shared_ptr<GVCalloutView>> instance(std::make_shared<GVCalloutView>());
  return *instance;
}

GVCalloutView* GVCalloutView::existingCalloutView() { return gCallout; }

GVCalloutView::GVCalloutView() : platform::View(platform::Rect()) {
  title_ = std::make_shared<platform::Label>();
  title_->setFont(platform::Font::systemFont(15));
  title_->setTextColor(GVColor::blackTextColor());
  title_->setBackgroundColor(std::nullopt);
  subtitle_ = std::make_shared<platform::Label>();
  subtitle_->setFont(platform::Font::systemFont(11));
  subtitle_->setTextColor(GVColor::darkTextColor());
  subtitle_->setBackgroundColor(std::nullopt);
  starsView_ = GVStarsView::createWithLevel(0);
  starsView_->setHidden(true);
  leftImageView_ = piece("bubble_left.png", "bubble_left_press.png", 11);
  middleLeftImageView_ = piece("bubble_middle.png", "bubble_middle_press.png");
  triangleImageView_ = piece("bubble_triangle.png", "bubble_triangle_press.png");
  middleRightImageView_ = piece("bubble_middle.png", "bubble_middle_press.png");
  rightImageView_ = piece("bubble_right.png", "bubble_right_press.png", 1);
  backgroundButton_ = platform::Button::buttonWithType(platform::ButtonType::Custom);
  backgroundButton_->addTarget(this, platform::ControlEventTouchDown,
                               [this](platform::Control&, const platform::Event*) { handleBackgroundButtonTouchDown(); });
  backgroundButton_->addTarget(this, platform::ControlEventTouchUpInside, [this](platform::Control&, const platform::Event*) {
    handleBackgroundButtonTouchUpInside();
  });
  // A finger lifted outside or a cancelled touch only removes the highlight; the overlay hears
  // nothing.
  backgroundButton_->addTarget(this, platform::ControlEventTouchUpOutside | platform::ControlEventTouchCancel,
                               [this](platform::Control&, const platform::Event*) { highlightImages(false); });
  // Later subviews lie on top, so the button goes last to cover the pieces and the texts.
  // Accessories are added later still, in adoptAccessories, and lie above it.
  for (const std::shared_ptr<platform::View>& view : std::initializer_list<std::shared_ptr<platform::View>>{
           leftImageView_, middleLeftImageView_, triangleImageView_, middleRightImageView_, rightImageView_, title_,
           subtitle_, starsView_, backgroundButton_}) {
    addSubview(view);
  }
  updateObserver_ = platform::NotificationCenter::defaultCenter().addMainThreadObserver(
      kGVAnnotaionViewDidUpdateNotification,
      [this](const platform::Notification& n) { handleAnnotaionViewDidUpdateNotification(n); });
  gCallout = this;
  GVMapCallouts::bubble = this;
}

GVCalloutView::~GVCalloutView() {
  // The checks keep a bubble that is no longer the registered one from wiping out its successor's
  // registration.
  if (gCallout == this) gCallout = nullptr;
  if (GVMapCallouts::bubble == this) GVMapCallouts::bubble = nullptr;
}

void GVCalloutView::setOwner(GVAnnotationView* view) {
  platform::assertMainThread("GVCalloutView::setOwner");
  if (!view) return;
  user_ = view;
  if (view->annotation()) view->annotation()->calloutWillAppear();
  // The order matters: layoutView puts the bubble into the view tree and sets anchorPoint_.
  // Without a superview scrollSelfToVisible does nothing, and the pop-in takes anchorPoint_ as its
  // argument.
  layoutView(false);
  scrollSelfToVisible();
  startAnimation();
  setHidden(false);
}

void GVCalloutView::clear() {
  platform::assertMainThread("GVCalloutView::clear");
  subtitle_->setHidden(false);
  starsView_->setHidden(true);
  // The one place where the mode returns to 0; layoutView only ever raises it to 1.
  mode_ = 0;
  for (auto* accessory : {&leftAccessoryView_, &rightAccessoryView_}) {
    if (*accessory) (*accessory)->removeFromSuperview();
    accessory->reset();
  }
  removeFromSuperview();
  user_ = nullptr;
  // Has to follow the reset of the accessories, since highlightImages skips the left piece, and
  // may skip the right one, while an accessory is there.
  highlightImages(false);
}

void GVCalloutView::keepOpenOn(GVAnnotationView* view) {
  platform::assertMainThread("GVCalloutView::keepOpenOn");
  if (!view) {
    clear();
    return;
  }
  // Expects releaseOwnerForRebuild to have run before the old view went away; otherwise that
  // view's destructor would already have closed the bubble. Whether the bubble is hidden is left
  // as it was.
  user_ = view;
  if (view->annotation()) view->annotation()->calloutWillAppear();
  layoutView(false);
  updatePosition();
  // The rebuilt marker may stand elsewhere (a friend's new fix): the callout comes into sight
  // with it, as a changed owner's does.
  scrollSelfToVisible();
}

void GVCalloutView::clearIfOwnerIs(const GVAnnotationView* view) {
  // Without the null check, a null view would match a bubble that has no owner.
  if (view && user_ == view) clear();
}

void GVCalloutView::highlightImages(bool highlighted) {
  if (!leftAccessoryView_) leftImageView_->setHighlighted(highlighted);
  middleLeftImageView_->setHighlighted(highlighted);
  triangleImageView_->setHighlighted(highlighted);
  middleRightImageView_->setHighlighted(highlighted);
  if (!rightAccessoryView_) {
    rightImageView_->setHighlighted(highlighted);
    return;
  }
  // An accessory that takes its own touches keeps its own look.
  if (rightAccessoryView_->isUserInteractionEnabled()) return;
  // A control or image that takes no touches is highlighted together with the right piece behind
  // it. Any other kind of view leaves both as they are.
  if (auto* control = dynamic_cast<platform::Control*>(rightAccessoryView_.get())) {
    control->setHighlighted(highlighted);
  } else if (auto* image = dynamic_cast<ImageView*>(rightAccessoryView_.get())) {
    image->setHighlighted(highlighted);
  } else {
    return;
  }
  rightImageView_->setHighlighted(highlighted);
}

void GVCalloutView::startAnimation() {
  isAnimating_ = true;
  auto animation = std::make_shared<GVElasticAnimation>();
  animation->startAnimation(shared_from_this(), anchorPoint_, [this] { animationDidStop(); });
}

bool GVCalloutView::contentChangedSinceLayout() const {
  const GVAnnotation* annotation = user_ ? user_->annotation().get() : nullptr;
  // Also covers a bubble cleared during its pop-in: there is no owner left, so animationDidStop
  // lays nothing out.
  if (!annotation) return false;
  if (title_->text() != annotation->title()) return true;
  // layoutView stores the texts it was given, an empty subtitle included, so a plain comparison is
  // enough. In mode 1 the stars stand in for the subtitle and their level is compared instead.
  if (mode_ == 0) return subtitle_->text() != annotation->subtitle();
  const std::optional<int> level = annotation->cmtLevel();
  return mode_ == 1 && level && starsView_->level() != *level;
}

void GVCalloutView::animationDidStop() {
  isAnimating_ = false;
  // Content that came during the pop-in widens the bubble now: it is kept in sight as a change
  // after the pop-in would be.
  if (contentChangedSinceLayout()) {
    startUpdateAnimation();
    scrollSelfToVisible();
  }
}

void GVCalloutView::startUpdateAnimation() {
  platform::View::beginAnimations("GVCalloutViewUpdate");
  platform::View::setAnimationDuration(kUpdateAnimationSeconds);
  // The animation keeps the callout until it stops.
  platform::View::setAnimationDelegate(shared_from_this());
  platform::View::setAnimationDidStopSelector([](const std::string&, bool, void*) {});
  // Runs between begin and commit so that the frame changes are animated. The true also makes the
  // tip keep its relative place along the bubble.
  layoutView(true);
  platform::View::commitAnimations();
}

void GVCalloutView::handleAnnotaionViewDidUpdateNotification(const platform::Notification& notification) {
  const auto* view = std::any_cast<std::shared_ptr<GVAnnotationView>>(&notification.object);
  // The cast gives null for an object of another type. The separate check of user_ is needed
  // because a null view would equal a missing owner.
  if (!view || view->get() != user_ || !user_ || isAnimating_) return;
  startUpdateAnimation();
  scrollSelfToVisible();
}

void GVCalloutView::updatePosition() {
  if (!user_) return;
  const platform::Rect f = user_->frame();
  // layoutView moves the layer's anchor point to the tip, so the centre set here is the tip's
  // place: the middle of the marker's top edge.
  setCenter({f.midX(), f.y()});
}

void GVCalloutView::updatePositionIfItemId(void* item) {
  if (user_ && user_->itemId() == item) updatePosition();
}

bool GVCalloutView::pointInside(platform::Point point, const platform::Event* event) const {
  if (isHidden()) return false;
  // Only the button's area counts, not the whole frame, so a touch on the lower part of the
  // triangle falls through.
  const platform::Point inButton = convertPointToView(point, backgroundButton_.get());
  return backgroundButton_->pointInside(inButton, event);
}

bool GVCalloutView::pointInsideCallout(platform::Point pointInMapView, GVMapView& mapView) {
  // A cleared bubble is out of the view tree and has no place to convert the point to.
  if (!superview()) return false;
  return pointInside(mapView.convertPointToView(pointInMapView, this), nullptr);
}

void GVCalloutView::handleBackgroundButtonTouchDown() {
  // No highlight on the sharing map, for route markers, or for the user's own position while
  // its address is still looked up.
  if (!GVMarkerLayerServices::isNotLocationShareMap()) return;
  if (user_) {
    const int type = user_->annotationType();
    if (type == GVOverlayTypeRouteSearchResult) return;
    if (type == GVOverlayTypeLocation && user_->annotation() && user_->annotation()->isLocatingOwnPosition()) return;
  }
  highlightImages(true);
}

void GVCalloutView::handleBackgroundButtonTouchUpInside() {
  highlightImages(false);
  if (!user_) return;
  auto* button = dynamic_cast<platform::Button*>(user_->rightCalloutAccessoryView().get());
  GVOverlay* overlay = user_->overlay();
  // A tap on the body counts as a tap on the right accessory button, and is passed on only if that
  // button already targets the overlay. The overlay can find the marker through the bubble's
  // user().
  if (button && overlay && button->hasTarget(overlay) && overlay->respondsToClickCalloutView()) {
    overlay->clickCalloutView(*this);
  }
}
