/*
 * Shows at most one model, the current text annotation record, and selects its marker when the
 * record changes. A change notification either refreshes the existing view or runs reload, which
 * calls back into doLoad and viewForAnnotation. annotation_ persists between reloads so that the
 * same record keeps the same model.
 */
#include "markers/gv_text_annotation_overlay.hpp"

#include "map/view/gv_map_view.hpp"
#include "map/view/text_annotation_data_manager.hpp"
#include "markers/gv_overlay_type.hpp"
#include "platform/foundation/main_thread.hpp"

GVTextAnnotationOverlay::GVTextAnnotationOverlay() {
  changed_ = platform::NotificationCenter::defaultCenter().addMainThreadObserver(
      GVTextAnnotationChangedNotification, [this](const platform::Notification&) { handleTextAnnotationChanged(); });
}

int GVTextAnnotationOverlay::type() const { return GVOverlayTypeTextAnnotation; }

void GVTextAnnotationOverlay::doLoad() {
  const auto& record = TextAnnotationDataManager::defaultManager().textAnnotationPoint();
  if (!record) {
    annotation_.reset();
    setAnnotationSet({});
    return;
  }
  // Markers compare models by identity, so a new annotation is made only for a different record.
  if (!annotation_ || annotation_->place() != record) annotation_ = std::make_shared<GVPlaceAnnotation>(record);
  setAnnotationSet({annotation_});
}

std::shared_ptr<GVAnnotationView> GVTextAnnotationOverlay::viewForAnnotation(
    const std::shared_ptr<GVAnnotation>& annotation, std::shared_ptr<GVAnnotationView> reusingView) {
  if (reusingView) {
    reusingView->setAnnotation(annotation);
  } else {
    reusingView = std::make_shared<GVAnnotationView>(annotation);
  }
  configView(*reusingView, *annotation);
  return reusingView;
}

// Runs for new and reused views alike, so a changed disableShowCallout_ takes effect at the next
// reload or change notification.
void GVTextAnnotationOverlay::configView(GVAnnotationView& view, const GVAnnotation&) {
  view.setCanShowCallout(!disableShowCallout_);
  view.setImageName("blank.png");
  view.setAnchorPoint(kAnchor);
  view.setLeftCalloutAccessoryView(defaultLeftCalloutButton());
  view.setRightCalloutAccessoryView(defaultRightCalloutButton());
}

void GVTextAnnotationOverlay::handleTextAnnotationChanged() {
  platform::assertMainThread("GVTextAnnotationOverlay::handleTextAnnotationChanged");
  const auto& record = TextAnnotationDataManager::defaultManager().textAnnotationPoint();
  const auto& shown = annotationSet();
  // Also checks the model list itself, since setAnnotationSet can replace it without touching
  // annotation_.
  const bool showsRecord = record && shown.size() == 1 && annotation_ && shown.front() == annotation_ &&
                           annotation_->place() == record;
  if (showsRecord) {
    // Updating in place avoids reload, which would close a callout open on this marker.
    if (!annotationViewSet().empty()) configView(*annotationViewSet().front(), *annotation_);
    return;
  }
  reload();
  // Index 0 is the record's marker, which a later drop-down would select at its end.
  setHighlight(0);
  // When the record is gone, doLoad sets no models, and with no view left there is nothing to
  // select.
  if (annotationViewSet().empty()) return;
  const auto& first = annotationViewSet().front();
  if (GVMapView* map = GVMapView::defaultMapView(); map && first->annotation()) {
    map->selectAnnotation(*first->annotation(), false, false);
  }
}
