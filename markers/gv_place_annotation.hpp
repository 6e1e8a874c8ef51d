#pragma once
// A place record shown as a marker's model: the record answers the marker's title (its name),
// subtitle (its address), position, rating and street view, read live, so a record that changes
// shows the change at the next layout of its callout. GVUserLocationAnnotation is the user's own
// position: opening its callout starts the record's address lookup, and while the taxi screens
// ask for the current position its bubble shows no rating and does not light up.
//
// Markers compare models by identity: keep one annotation per record for as long as it is shown.
// Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "core/gv_annotation.hpp"
#include "core/place/json_poi_info.hpp"
#include "map/view/gv_user_location.hpp"

class GVPlaceAnnotation : public GVAnnotation {
 public:
  explicit GVPlaceAnnotation(std::shared_ptr<JsonPOIInfo> place) : place_(std::move(place)) {}
  // The one annotation of a record while any holder keeps it, else a new one: a screen that
  // focuses a record shown by an overlay reaches that overlay's marker.
  static std::shared_ptr<GVPlaceAnnotation> forPlace(const std::shared_ptr<JsonPOIInfo>& place);

  const std::shared_ptr<JsonPOIInfo>& place() const { return place_; }

  std::string title() const override { return place_->title(); }
  std::string subtitle() const override { return place_->subtitle(); }
  _ZGMapPoint coordinate() const override { return place_->coordinate(); }
  std::optional<int> cmtLevel() const override { return place_->cmtLevel(); }
  bool hasStreetview() const override { return place_->hasStreetview(); }

 private:
  std::shared_ptr<JsonPOIInfo> place_;
};

class GVUserLocationAnnotation : public GVPlaceAnnotation {
 public:
  explicit GVUserLocationAnnotation(std::shared_ptr<GVUserLocation> location)
      : GVPlaceAnnotation(location), location_(std::move(location)) {}

  const std::shared_ptr<GVUserLocation>& userLocation() const { return location_; }

  void calloutWillAppear() override { location_->calloutWillAppear(); }
  bool isLocatingOwnPosition() const override {
    return location_->userLocationType() == GVUserLocation::UserLocationTypeQuerying;
  }

 private:
  std::shared_ptr<GVUserLocation> location_;
};
