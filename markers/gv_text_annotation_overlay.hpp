#pragma once
// GVTextAnnotationOverlay: the tapped map label as a marker. It shows the record that
// TextAnnotationDataManager keeps, as an invisible marker ("blank.png") at the label, and selects
// it as each new label comes in, so that the label's card or callout opens as for any place. A
// change notification for the record already shown only configures its marker again.
//
// Overlay type 9. Main thread only; make it with std::make_shared and add it to the map view.
#include <memory>

#include "markers/gv_overlay.hpp"
#include "markers/gv_place_annotation.hpp"
#include "platform/foundation/notification_center.hpp"

class GVTextAnnotationOverlay : public GVOverlay {
 public:
  static constexpr platform::Point kAnchor{8, 8};

  GVTextAnnotationOverlay();

  int type() const override;
  void doLoad() override;
  std::shared_ptr<GVAnnotationView> viewForAnnotation(const std::shared_ptr<GVAnnotation>& annotation,
                                                      std::shared_ptr<GVAnnotationView> reusingView) override;
  void configView(GVAnnotationView& view, const GVAnnotation& annotation);
  void handleTextAnnotationChanged();
  bool respondsToClickCalloutView() const override { return true; }
  void clickCalloutView(GVCalloutView&) override {}

  // Takes effect at the next configuration of the marker.
  bool disableShowCallout() const { return disableShowCallout_; }
  void setDisableShowCallout(bool disable) { disableShowCallout_ = disable; }

 private:
  bool disableShowCallout_ = false;
  // The model of the record shown; one per record, so that a new tap is a new model.
  std::shared_ptr<GVPlaceAnnotation> annotation_;
  platform::ObserverToken changed_;
};
