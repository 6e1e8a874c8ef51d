#pragma once
// StreetviewOverlay: the map's layer of the recommended spot last chosen in the street-view
// recommendations (the configuration manager's selected POI), dropped in when the choice
// changes. A tap on its callout does nothing further.
//
// Main thread only.
#include "markers/place_marker_overlay.hpp"
#include "platform/foundation/notification_center.hpp"

class StreetviewOverlay : public PlaceMarkerOverlay {
 public:
  static constexpr const char* kImageName = "marker_centre.png";
  static constexpr platform::Point kAnchor{14, 38};

  StreetviewOverlay();
  int type() const override { return GVOverlayTypeStreetview; }
  void doLoad() override;
  std::shared_ptr<GVAnnotationView> viewForAnnotation(const std::shared_ptr<GVAnnotation>& annotation,
                                                      std::shared_ptr<GVAnnotationView> reusingView) override;
  void clickLeftAccessory(platform::Control& sender) override;
  void clickRightAccessory(platform::Control& sender) override;
  bool respondsToClickCalloutView() const override { return true; }
  void clickCalloutView(GVCalloutView& callout) override;
  void handleStreetviewRecommendPOISelected();

 private:
  platform::ObserverToken selected_;
};
