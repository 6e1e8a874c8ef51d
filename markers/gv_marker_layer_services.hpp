#pragma once
// What the marker layer asks of the screens above it (the taxi screens, the long-pressed point,
// the nearby search, the location-sharing map, the map view's own user location). The application
// plugs each answer in at launch; until then the defaults below hold: not in the taxi screens,
// nothing to drop, no nearby search to open, not the sharing map, no model is the user location.
// Main thread only.
#include <functional>
#include <memory>

#include "core/gv_annotation.hpp"

class GVMarkerLayerServices {
 public:
  // `isInTaxiModule` of the shared taxi data manager.
  static void setTaxiModuleQuery(std::function<bool()> query);
  static bool isInTaxiModule();
  // Whether the model is the map view's user location.
  static void setUserLocationQuery(std::function<bool(const GVAnnotation&)> query);
  static bool isUserLocation(const GVAnnotation& annotation);
  // `clear` of the shared long-pressed point manager.
  static void setReversePointClearer(std::function<void()> clear);
  static void clearReversePoint();
  // Opens the nearby search around the model, presented by the main screen (only while the root
  // navigation holds a screen).
  static void setCircumSearchOpener(std::function<void(std::shared_ptr<GVAnnotation>)> open);
  static void openCircumSearch(std::shared_ptr<GVAnnotation> centre);
  // `isNotLocationShareMap` of the map view.
  static void setNotLocationShareMapQuery(std::function<bool()> query);
  static bool isNotLocationShareMap();
};
