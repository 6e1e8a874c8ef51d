#pragma once
// The overlays of the map, one per type, in order of creation: adds or replaces a type's markers,
// hides types (one by one or all at once), keeps the selection, hit-tests taps (repeated taps
// on a stack of markers select each in turn) and draws. Main thread only.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "map/engine/gl_map_overlay.hpp"
#include "map/engine/gl_route_overlay.hpp"

class GLMapWorld;
class GLRouteOverlayGroup;
struct OverlayLineInfo;
class LocationOverlayItem;
struct GLMapAnnotationItem;
struct GLMapTappedElement;

class GLMapOverlayManager {
 public:
  explicit GLMapOverlayManager(GLMapWorld& world) : world_(world) {}
  virtual ~GLMapOverlayManager();

  // Adds or replaces the markers of a type; writes each item's handle into its record.
  void addOverlay(int32_t type, GLMapAnnotationItem* items, int32_t count);
  void removeOverlay(int32_t type);
  GLMapOverlay* overlayOfType(int32_t type);
  void setHidden(int32_t type, bool hidden);
  void hideAllOverlays();
  void showAllOverlays();
  bool isAllHidden() const { return hideAll_; }
  void selectItem(const GLMapOverlayItem* item);
  const GLMapOverlayItem* selectedItem() const { return selection_.empty() ? nullptr : selection_.front().get(); }
  // Sets type 3 (item) in the element for a marker under the view point; the result is 1 only for
  // a route (kept for the route groups).
  int hitTest(float x, float y, GLMapTappedElement& element);
  // The item behind a handle when an overlay holds it.
  GLMapOverlayItem* findItem(const void* handle);
  void drawRoutes();
  void drawOverlays();
  void dropScreenGeometry() { dropRouteCaches(); }

  // Route groups, one per type (the last of a type is the one addressed).
  void showRoutes(const double* coordinates, int32_t doubleCount, const OverlayLineInfo* segments,
                  uint16_t segmentCount, const OverlayLineInfo* traffic, uint16_t trafficCount, int32_t type);
  void clearRouteGroup(int32_t type);
  void selectRoute(int32_t index, int32_t type);
  void setRouteSegment(int32_t index, int32_t type);
  void setRouteArrow(int32_t segmentIndex, int32_t actionLength);
  void setPlainColour(bool plain);
  void dropRouteCaches();
  GLRouteOverlayGroup* lastGroup(int32_t type);

  // The user-location marker (type 8) and a friend's (type 11): the first item, if any.
  LocationOverlayItem* locationItem(int32_t type = 8);
  void setLocationFlags(bool follow, bool heading);
  void setLocationHeading(float degrees);
  void setLocationValid(bool valid);
  void setLocationForShare(bool share);

  const std::vector<std::unique_ptr<GLMapOverlay>>& overlays() const { return overlays_; }

 private:
  void dropFromSelection(GLMapOverlay& overlay);
  int hitTestRoutes(float x, float y, GLMapTappedElement& element);
  GLMapWorld& world_;
  std::vector<std::unique_ptr<GLMapOverlay>> overlays_;
  std::vector<std::unique_ptr<GLRouteOverlayGroup>> routeGroups_;
  std::array<bool, GLMapOverlay::kTypeCount> hiddenByType_{};
  bool locationFollow_ = false;
  bool locationHeading_ = false;
  std::vector<GLMapRef<GLMapOverlayItem>> selection_;
  bool hideAll_ = false;
};
