#pragma once
// PlaceMarkerOverlay: what the place-search overlays share. Their models are place records
// (JsonPOIInfo); a marker compares models by identity, so each record keeps one annotation for as
// long as the overlay shows it. The callout's left accessory other than the overlay's default one
// is the street-view entry: it asks the main screen to open street view for the marker's place.
// Main thread only.
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/place/json_poi_info.hpp"
#include "markers/gv_overlay.hpp"
#include "markers/gv_overlay_type.hpp"
#include "markers/gv_place_annotation.hpp"
#include "markers/location_overlay.hpp"  // GVBaseStartStreetviewControllerFromPOINotification

class PlaceMarkerOverlay : public GVOverlay {
 public:
  // The default left button gets the base behaviour; another posts the street-view request.
  void clickLeftAccessory(platform::Control& sender) override;

  // The record a marker shows; null for a model that is no place.
  static std::shared_ptr<JsonPOIInfo> placeOf(const GVAnnotation* annotation);
  // The marker model this overlay shows for the record; null when it shows none.
  std::shared_ptr<GVAnnotation> annotationForPlace(const JsonPOIInfo* place) const {
    const auto found = annotations_.find(place);
    return found != annotations_.end() ? found->second : nullptr;
  }

 protected:
  // Sets the annotation set to these records, reusing the annotation of a record already shown.
  void setPlaces(const std::vector<std::shared_ptr<JsonPOIInfo>>& places);
  // The view for a model: `reusingView` given the model, or a new one.
  static std::shared_ptr<GVAnnotationView> reuse(const std::shared_ptr<GVAnnotation>& annotation,
                                                 std::shared_ptr<GVAnnotationView> reusingView);

 private:
  std::unordered_map<const JsonPOIInfo*, std::shared_ptr<GVPlaceAnnotation>> annotations_;
};
