#pragma once
// The live buses of the chosen shuttle line on the map: one ZGShuttleAnnotation per bus (its
// position in degrees, its bus id) in the layer ZGShuttleOverlay (type 16). The shuttle manager
// sets the markers after every answer; the layer loads nothing by itself. The markers cannot be
// tapped and have no callout. Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "core/gv_annotation.hpp"
#include "markers/gv_overlay.hpp"
#include "markers/gv_overlay_type.hpp"

class ZGShuttleAnnotation : public GVAnnotation {
 public:
  ZGShuttleAnnotation(double longitude, double latitude, int32_t busID)
      : busID(busID), pointX(longitude), pointY(latitude) {}

  int32_t busID = 0;
  double pointX = 0;  // longitude
  double pointY = 0;  // latitude

  std::string title() const override { return {}; }
  std::string subtitle() const override { return {}; }
  // The map point of the position, computed on every call.
  _ZGMapPoint coordinate() const override;
};

class ZGShuttleOverlay : public GVOverlay {
 public:
  static constexpr const char* kImageName = "icon_shuttle.png";

  int type() const override { return GVOverlayTypeShuttle; }
  std::shared_ptr<GVAnnotationView> viewForAnnotation(const std::shared_ptr<GVAnnotation>& annotation,
                                                      std::shared_ptr<GVAnnotationView> reusingView) override;
};
