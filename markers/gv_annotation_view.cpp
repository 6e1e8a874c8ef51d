/*
 * Keeps a marker's model, image and anchor, and turns a tap on the marker into one of the two
 * shared callouts. onTap counts the tap, then either clicks a mini callout that already shows this
 * model or goes on to showCallout, which picks the plain bubble or the mini callout from the
 * overlay's type. The bubble holds a plain pointer to the marker, so setAnnotation and the
 * destructor first make the callouts drop it. The screen position is not stored: frame() works it
 * out from the engine item on each call.
 */
#include "markers/gv_annotation_view.hpp"

#include "map/engine/gl_map.hpp"
#include "map/view/gv_map_view.hpp"
#include "markers/gv_callout_view.hpp"
#include "markers/gv_marker_layer_services.hpp"
#include "markers/gv_mini_callout_view.hpp"
#include "markers/gv_overlay.hpp"
#include "markers/gv_overlay_type.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/graphics/image_library.hpp"
#include "widgets/gv_user_action_statistics.hpp"

namespace {

platform::Size imageSize(const std::string& name) {
  if (name.empty()) return {};
  auto image = platform::imageNamedIfPresent(name);
  return image ? image->size() : platform::Size{};
}

// Both shared callouts forget the view, when they were made and it owns them.
void forgetInCallouts(const GVAnnotationView* view) {
  // Uses the existing instances, so that destroying a marker never creates a callout just to clear
  // it.
  if (GVCalloutView* callout = GVCalloutView::existingCalloutView()) callout->clearIfOwnerIs(view);
  if (GVMiniCalloutView* mini = GVMiniCalloutView::existingCalloutView()) mini->clearIfOwnerIs(view);
}

}  // namespace

GVAnnotationView::GVAnnotationView(const platform::Rect& frame) : bounds_(0, 0, frame.width(), frame.height()) {}

GVAnnotationView::GVAnnotationView(std::shared_ptr<GVAnnotation> annotation) : annotation_(std::move(annotation)) {}

GVAnnotationView::~GVAnnotationView() { forgetInCallouts(this); }

void GVAnnotationView::setAnnotation(std::shared_ptr<GVAnnotation> annotation) {
  platform::assertMainThread("GVAnnotationView::setAnnotation");
  // Setting the same model again leaves an open callout open.
  if (annotation == annotation_) return;
  forgetInCallouts(this);
  annotation_ = std::move(annotation);
}

void GVAnnotationView::setImageName(const std::string& name) {
  if (name == imageName_) return;
  // anchorPoint_ is left alone here, so after a change to an image of another size the anchor has
  // to be set again.
  imageName_ = name;
  const platform::Size size = imageSize(name);
  bounds_ = platform::Rect(0, 0, size.width, size.height);
}

void GVAnnotationView::setAnchorPoint(platform::Point anchor) {
  if (imageName_.empty()) {
    platform::log(platform::LogLevel::Warning, "markers",
                  "Keep GVAnnotationView.image = ; before GVAnnotationView.anchorPoint = ;");
  }
  const platform::Size size = imageSize(imageName_);
  // Zero is resolved once, against the current image: for a 40 by 60 image, (0, 60) is stored as
  // (20, 60). Without an image the size is zero and a zero coordinate stays zero.
  if (anchor.x == 0) anchor.x = size.width / 2;
  if (anchor.y == 0) anchor.y = size.height / 2;
  anchorPoint_ = anchor;
}

int GVAnnotationView::annotationType() const { return overlay_ ? overlay_->type() : GVOverlayTypeBase; }

platform::Rect GVAnnotationView::frame() const {
  GVMapView* map = GVMapView::defaultMapView();
  if (!map) return {};
  const platform::Point p = map->geoToDev(GLMapItemGetPoint(itemId_));
  // With the item at (100, 200), an anchor of (20, 60) and bounds of 40 by 60, this gives (80,
  // 140, 40, 60).
  return {p.x - anchorPoint_.x, p.y - anchorPoint_.y, bounds_.width(), bounds_.height()};
}

bool GVAnnotationView::onTap() {
  platform::assertMainThread("GVAnnotationView::onTap");
  if (!canShowCallout_) return false;
  switch (annotationType()) {
    case GVOverlayTypeBusline: GVUserActionStatistics::accumulate("I_BS_CLK_CNT"); break;
    case GVOverlayTypePOIDot: GVUserActionStatistics::accumulate("I_FV_CLK_CNT"); break;
    case GVOverlayTypePOISearchResult: GVUserActionStatistics::accumulate("I_SC_CLK_CNT"); break;
    default: break;
  }
  GVMiniCalloutView* mini = GVMiniCalloutView::existingCalloutView();
  // Compares models, not views, so a mini callout opened from another view of the same model also
  // takes the tap as a click.
  if (needsShowMiniCalloutView() && mini && mini->user() && mini->user()->annotation() == annotation_) {
    mini->click();
    return true;
  }
  showCallout();
  return true;
}

bool GVAnnotationView::needsShowMiniCalloutView() {
  switch (annotationType()) {
    case GVOverlayTypeFavorite:
    case GVOverlayTypePOIDot:
    case GVOverlayTypePOISearchResult:
    case GVOverlayTypeReversePoint:
    case GVOverlayTypeBusline:
    case GVOverlayTypeStreetview:
    case GVOverlayTypeTextAnnotation:
      return true;
    case GVOverlayTypeLocation:
      // In the taxi screens the user's own marker opens the plain bubble.
      return !(GVMarkerLayerServices::isInTaxiModule() && annotation_ &&
               GVMarkerLayerServices::isUserLocation(*annotation_));
    default:
      return false;
  }
}

void GVAnnotationView::showCallout() {
  platform::assertMainThread("GVAnnotationView::showCallout");
  const std::shared_ptr<GVCalloutView>& callout = GVCalloutView::defaultCalloutView();
  if (GVMarkerLayerServices::isInTaxiModule() && annotation_ && GVMarkerLayerServices::isUserLocation(*annotation_)) {
    // clear() comes first because layoutView never sets the bubble back from stars to subtitle,
    // nor drops accessories the new owner lacks.
    callout->clear();
    callout->setOwner(this);
    return;
  }
  const int type = annotationType();
  if (type != GVOverlayTypeReversePoint) GVMarkerLayerServices::clearReversePoint();
  if (needsShowMiniCalloutView()) {
    const std::shared_ptr<GVMiniCalloutView>& mini = GVMiniCalloutView::defaultCalloutView();
    mini->setUser(this);
    mini->setHidden(type == GVOverlayTypeReversePoint);
    // The lock gives a null pointer when no shared_ptr owns this view, so observers must check the
    // object.
    platform::NotificationCenter::defaultCenter().post(kGVShowPOIMiniDetailNotification, weak_from_this().lock());
    return;
  }
  callout->clear();
  callout->setOwner(this);
}

void GVAnnotationView::setChanged(bool) {
  platform::NotificationCenter::defaultCenter().post(kGVAnnotaionViewDidUpdateNotification, weak_from_this().lock());
}
