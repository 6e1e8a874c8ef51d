#pragma once
// The taxis on the map: the nearby taxis while the user orders, the accepted one (focused) while
// it drives to the user. The main screen makes the overlay and shows it in taxi ordering; the
// taxi screen fills `taxis` and reloads. Main thread only.
#include <memory>
#include <vector>

#include "core/gv_annotation.hpp"
#include "markers/gv_overlay.hpp"

class GVTaxiAnnotation : public GVAnnotation {
 public:
  GVTaxiAnnotation(float longitude, float latitude, bool isFocus = false)
      : isFocus_(isFocus), longitude_(longitude), latitude_(latitude) {}

  bool isFocus() const { return isFocus_; }
  void setIsFocus(bool focus) { isFocus_ = focus; }
  float longitude() const { return longitude_; }
  float latitude() const { return latitude_; }

  std::string title() const override { return "title"; }
  std::string subtitle() const override { return {}; }
  // Degrees to server units to map units.
  _ZGMapPoint coordinate() const override;

 private:
  bool isFocus_;
  float longitude_;
  float latitude_;
};

class GVTaxiOverlay : public GVOverlay {
 public:
  static inline const char* const kTaxiImage = "taxi_map_icon_taxi.png";
  static inline const char* const kFocusedTaxiImage = "taxi_map_icon_taxi_focus.png";

  const std::vector<std::shared_ptr<GVTaxiAnnotation>>& taxis() const { return taxis_; }
  void setTaxis(std::vector<std::shared_ptr<GVTaxiAnnotation>> taxis) { taxis_ = std::move(taxis); }

  int type() const override;
  void doLoad() override;
  std::shared_ptr<GVAnnotationView> viewForAnnotation(const std::shared_ptr<GVAnnotation>& annotation,
                                                      std::shared_ptr<GVAnnotationView> reusingView) override;

 private:
  std::vector<std::shared_ptr<GVTaxiAnnotation>> taxis_;
};
