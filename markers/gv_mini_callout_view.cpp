/*
 * Keeps a mark above the map at one marker's position and reports taps and closing through
 * notifications. setUser drives it: it closes the previous state without notifying, records the
 * new owner, puts the mark into the map's superview and then either animates it or just moves it.
 * The owner is a plain pointer that is not kept alive, so a view that goes away or is reused has
 * to be released through clear or clearIfOwnerIs first. The mark is a sibling of the map and not a
 * child of this view, so hiding, removing and hit testing handle it separately.
 */
#include "markers/gv_mini_callout_view.hpp"

#include "map/view/gv_map_view.hpp"
#include "markers/gv_annotation_view.hpp"
#include "markers/gv_overlay_type.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/graphics/image_library.hpp"
#include "widgets/gv_user_action_statistics.hpp"

namespace {

// Set by the constructor and reset by the destructor, so existingCalloutView can answer without
// creating the object.
GVMiniCalloutView* gMiniCallout = nullptr;

void post(const char* name) { platform::NotificationCenter::defaultCenter().post(name); }

}  // namespace

const std::shared_ptr<GVMiniCalloutView>& GVMiniCalloutView::defaultCalloutView() {
  static platform::NeverDestroyed<std::shared_ptr<GVMiniCalloutView>> instance(std::make_shared<GVMiniCalloutView>());
  return *instance;
}

GVMiniCalloutView* GVMiniCalloutView::existingCalloutView() { return gMiniCallout; }

GVMiniCalloutView::GVMiniCalloutView() : platform::View(platform::Rect()) {
  markerView_ = platform::Button::buttonWithType(platform::ButtonType::Custom);
  platform::ImageRef image = platform::imageNamed("marker_selected");
  markerView_->setImage(image, platform::ControlStateNormal);
  markerView_->setAdjustsImageWhenHighlighted(false);
  markerView_->setFrame(platform::Rect(0, 0, image->size().width, image->size().height));
  // With the anchor at the bottom middle, setCenter places the mark's tip and scaling grows the
  // mark upwards from it.
  markerView_->layer().setAnchorPoint({0.5, 1.0});
  // The mark only shows where the marker is; the map view routes taps on it.
  markerView_->setUserInteractionEnabled(false);
  gMiniCallout = this;
  GVMapCallouts::mini = this;
}

GVMiniCalloutView::~GVMiniCalloutView() {
  if (gMiniCallout == this) gMiniCallout = nullptr;
  if (GVMapCallouts::mini == this) GVMapCallouts::mini = nullptr;
}

void GVMiniCalloutView::setUser(GVAnnotationView* view) {
  platform::assertMainThread("GVMiniCalloutView::setUser");
  // Read before doClear, which sets user_ to null; otherwise every owner would look new.
  GVAnnotationView* previous = user_;
  doClear();
  if (!view) return;
  user_ = view;
  const bool isNew = view != previous;
  // Told only to a new owner's model: for the user's location this starts an address lookup, which
  // reopening the same marker must not repeat.
  if (isNew && view->annotation()) view->annotation()->calloutWillAppear();
  GVMapView* map = GVMapView::defaultMapView();
  if (map && map->superview()) map->superview()->insertSubviewAbove(markerView_, map);
  if (isNew) {
    startMarkerGrowupAnimation();
  } else {
    updatePosition();
  }
  setHidden(false);
}

void GVMiniCalloutView::setHidden(bool hidden) {
  platform::View::setHidden(hidden);
  markerView_->setHidden(hidden);
}

void GVMiniCalloutView::doClear() {
  removeFromSuperview();
  markerView_->removeFromSuperview();
  user_ = nullptr;
}

void GVMiniCalloutView::clear() {
  platform::assertMainThread("GVMiniCalloutView::clear");
  doClear();
  post(kGVResetPOIMiniDetailNotification);
  post(kGVHidePOIMiniDetailNotification);
}

void GVMiniCalloutView::clearIfOwnerIs(const GVAnnotationView* view) {
  // Without the null test, a null view would match an empty user_ and post the closing
  // notifications.
  if (view && user_ == view) clear();
}

void GVMiniCalloutView::updatePosition() {
  if (!user_) return;
  const platform::Rect f = user_->frame();
  // For an owner frame at (100, 200) sized 40 by 60, this view's centre goes to (120, 200) and the
  // mark's tip to (120, 230).
  setCenter({f.midX(), f.y()});
  // The mark's bottom centre stands at the middle of the owner's marker.
  markerView_->setCenter({f.midX(), f.midY()});
}

void GVMiniCalloutView::updatePositionIfItemId(void* item) {
  if (user_ && user_->itemId() == item) updatePosition();
}

bool GVMiniCalloutView::pointInside(platform::Point point, const platform::Event* event) const {
  if (isHidden()) return false;
  const platform::Point inMark = convertPointToView(point, markerView_.get());
  return markerView_->bounds().contains(inMark);
}

bool GVMiniCalloutView::pointInsideCallout(platform::Point pointInMapView, GVMapView& mapView) {
  // An owner can be set while there is no map to put the mark above; a mark without a superview
  // takes no taps.
  if (isHidden() || !user_ || !markerView_->superview()) return false;
  const platform::Point inMark = mapView.convertPointToView(pointInMapView, markerView_.get());
  return markerView_->bounds().contains(inMark);
}

void GVMiniCalloutView::startMarkerGrowupAnimation() {
  updatePosition();
  // A 40 by 50 mark starts at 4 by 5, overshoots to 42 by 55, then settles at 40 by 50. The
  // position is set first, while the mark has no starting scale yet.
  markerView_->setTransform(platform::AffineTransform::scaling(kGrowStartScale, kGrowStartScale));
  std::weak_ptr<platform::View> weak = markerView_;
  platform::View::animateWithDuration(
      kGrowSeconds, [this] { markerView_->setTransform(platform::AffineTransform::scaling(kGrowScaleX, kGrowScaleY)); },
      [weak](bool) {
        auto mark = weak.lock();
        if (!mark) return;
        platform::View::animateWithDuration(kSettleSeconds,
                                            [mark] { mark->setTransform(platform::AffineTransform::identity()); });
      });
}

bool GVMiniCalloutView::click() {
  // Without an owner the base type matches neither statistic, yet the place card is still asked to
  // expand.
  const int type = user_ ? user_->annotationType() : GVOverlayTypeBase;
  if (type == GVOverlayTypeBusline) GVUserActionStatistics::accumulate("I_BS_BPD_CLK");
  if (type == GVOverlayTypePOISearchResult) GVUserActionStatistics::accumulate("I_PS_BPD_CLK");
  post(kGVExpandPOIMiniDetailNotification);
  return true;
}
