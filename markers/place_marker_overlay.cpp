/*
 * Turns lists of place records into marker models and routes taps on the left callout button. The
 * table from record to model is rebuilt with each list: a record found in two successive lists
 * keeps its model, and one that drops out loses it.
 */
#include "markers/place_marker_overlay.hpp"

#include "platform/foundation/notification_center.hpp"
#include "platform/ui/control.hpp"

void PlaceMarkerOverlay::clickLeftAccessory(platform::Control& sender) {
  if (auto left = defaultLeftCalloutButton(); left && left.get() == &sender) {
    GVOverlay::clickLeftAccessory(sender);
    return;
  }
  GVAnnotationView* owner = annotationViewWithCalloutView(sender.superview());
  // Without a model there is no place to open street view for, so nothing is posted.
  if (!owner || !owner->annotation()) return;
  platform::NotificationCenter::defaultCenter().post(GVBaseStartStreetviewControllerFromPOINotification,
                                                     owner->annotation());
}

std::shared_ptr<JsonPOIInfo> PlaceMarkerOverlay::placeOf(const GVAnnotation* annotation) {
  const auto* place = dynamic_cast<const GVPlaceAnnotation*>(annotation);
  return place ? place->place() : nullptr;
}

void PlaceMarkerOverlay::setPlaces(const std::vector<std::shared_ptr<JsonPOIInfo>>& places) {
  std::unordered_map<const JsonPOIInfo*, std::shared_ptr<GVPlaceAnnotation>> kept;
  std::vector<std::shared_ptr<GVAnnotation>> annotations;
  annotations.reserve(places.size());
  for (const auto& place : places) {
    if (!place) continue;
    // A record listed twice gets one model: the list A, B, A leaves two entries here but three
    // annotations, the first and third being the same object.
    auto& slot = kept[place.get()];
    if (!slot) {
      auto old = annotations_.find(place.get());
      slot = old != annotations_.end() ? old->second : GVPlaceAnnotation::forPlace(place);
    }
    annotations.push_back(slot);
  }
  // Replaced only after the loop, since the loop looks up earlier models in the old table.
  annotations_ = std::move(kept);
  setAnnotationSet(std::move(annotations));
}

std::shared_ptr<GVAnnotationView> PlaceMarkerOverlay::reuse(const std::shared_ptr<GVAnnotation>& annotation,
                                                            std::shared_ptr<GVAnnotationView> reusingView) {
  if (!reusingView) return std::make_shared<GVAnnotationView>(annotation);
  reusingView->setAnnotation(annotation);
  return reusingView;
}
