#pragma once
// The request to select a model on the main map: any screen posts GVFocusAnnotationNotification
// with a GVFocusAnnotation as its object. The main map screen stops following the user and selects
// the annotation (its marker opens its callout), centring the map on it unless notCentered, with
// the camera animated as animated says, delaySeconds later when positive, else at once.
//
// The annotation must be the very model an overlay shows (markers compare models by identity);
// a model no overlay shows selects nothing. Main thread only, like the markers.
#include <memory>
#include <string_view>

#include "core/gv_annotation.hpp"

inline constexpr std::string_view GVFocusAnnotationNotification = "GVFocusAnnotationNotification";

// The keys of the request dictionary, as fields: "annotation", "animated", "notCentered", "delay".
struct GVFocusAnnotation {
  std::shared_ptr<GVAnnotation> annotation;
  bool animated = false;
  bool notCentered = false;
  double delaySeconds = 0;
};
