#pragma once
// The main map screen as the UI modes drive it: the views, overlays, map settings and child
// screens that the entry and exit effects of the modes switch, one call per switch. The main
// screen implements it; UIModeStack decides which calls each mode makes, in which order.
//
// Main thread only.
#include <cstdint>
#include <memory>
#include <optional>

#include "app/shell/gv_ui_mode_pack.hpp"

class GVAnnotation;
class KXFrameUINavigationController;

// What the taxi data say when taxi ordering opens.
struct UIModeTaxiOrderState {
  bool driverResponded = false;  // a driver accepted, in or out of the taxi screens
  bool hasOrder = false;         // an order identifier is known
};

class UIModeScreen {
 public:
  virtual ~UIModeScreen() = default;

  // ---- The change itself.
  // Cancels the delayed performs aimed at the screen and ends a zoom-slider drag under way.
  virtual void cancelPendingWork() = 0;
  virtual bool isViewLoaded() = 0;
  // Asks for the view (which loads it; loading enters mode 1 itself) and marks it for display.
  virtual void loadViewForModeChange() = 0;
  // The root navigation controller, whose orientation mask navigation widens; null when none.
  virtual KXFrameUINavigationController* frameController() = 0;

  // ---- What a pack records, and its return.
  virtual std::optional<UIModeMapPosition> mapPosition() = 0;
  // Moves the map without animation (which stops following the user).
  virtual void setMapPosition(const UIModeMapPosition& position) = 0;
  virtual std::shared_ptr<GVAnnotation> placeCardAnnotation() = 0;
  virtual int32_t placeCardState() = 0;
  // Focuses the annotation again without animation (GVFocusAnnotationNotification) and gives
  // the place card its saved state.
  virtual void refocusAnnotation(const std::shared_ptr<GVAnnotation>& annotation, int32_t cardState) = 0;

  // ---- Switches several modes share.
  virtual void setToolBarGroupHidden(bool hidden) = 0;
  virtual void hidePopSettingView() = 0;
  // The place-result, dot and bus-line overlays together.
  virtual void setSearchOverlaysHidden(bool hidden) = 0;
  virtual void setReversePointOverlayHidden(bool hidden) = 0;
  virtual void setRouteOverlayHidden(bool hidden) = 0;
  virtual void setRouteGuidanceOverlayHidden(bool hidden) = 0;
  virtual void setTaxiOverlayHidden(bool hidden) = 0;
  virtual void setExtraHeaderHeight(double height) = 0;
  // Taps on map labels.
  virtual void setClickAnnotationEnabled(bool enabled) = 0;
  // Clears the shared callout and the shared mini callout.
  virtual void clearCallouts() = 0;
  // The traffic button keeps its other frame values.
  virtual void setTrafficButtonOriginY(double y) = 0;
  virtual void setTrafficButtonHidden(bool hidden) = 0;
  virtual void updateTrafficButton() = 0;

  // ---- The map view.
  virtual void setUserTrackingMode(int mode) = 0;
  virtual void stopTrackingLocation() = 0;
  virtual void setFollowUserLocationEnabled(bool enabled) = 0;
  virtual void setMapMode(int mode) = 0;
  // Satellite imagery, with the satellite layer button deselected when it goes off.
  virtual void setSateliteMode(bool on) = 0;
  virtual void flattenMapAnimated() = 0;
  virtual void setCenterMoveDownFlag(bool on) = 0;

  // ---- Mode 1: the search bar and the tab area.
  // The search bar controller's container parked below the screen, its search view as wide as
  // the screen; both opaque.
  virtual void parkSearchBar() = 0;
  // The container and the search view fade out.
  virtual void hideSearchBar() = 0;
  // Whether the last search was one around a point (then the map is wiped on return).
  virtual bool isFromCircum() = 0;
  virtual void setIsFromCircum(bool fromCircum) = 0;
  virtual void showViewInTableBar() = 0;
  virtual void hideViewInTableBar() = 0;

  // ---- Mode 2: a route result.
  // The route title bar and the route card container laid out and put in place.
  virtual void showRouteTitleBarAndCard() = 0;
  virtual void showRouteCard() = 0;
  virtual void removeRouteTitleBar() = 0;
  virtual void setNavigationButtonHidden(bool hidden) = 0;

  // ---- Mode 3: a location-share session.
  virtual void setLocationShareButtonHidden(bool hidden) = 0;
  virtual void showLocationShareMap() = 0;
  virtual void removeLocationShareMap() = 0;
  // The friend of the session shown has no client (a taller banner).
  virtual bool isLocationShareFriendWithoutClient() = 0;

  // ---- Mode 4: navigation.
  // The guidance screen gets the current-road label and panel.
  virtual void attachCurrentRoadDisplay() = 0;
  virtual void doRouteNavViewShowAnimation() = 0;
  virtual void doRouteNavHideAnimation() = 0;
  // The open navigation menu loses its delegate and goes, as cancelled, without animation.
  virtual void dismissNavigationActionSheet() = 0;
  // The guidance session stops (leaving navigation); the main screen's own exit is
  // cancelRouteNavigation, which leaves the mode.
  virtual void cancelNavigationSession() = 0;
  virtual void removeRouteDetailInNavigationView() = 0;

  // ---- Mode 5: the point picker (created on first use).
  virtual void showPointPicker() = 0;
  virtual void removePointPicker() = 0;

  // ---- Mode 6: route preview.
  virtual void showRouteMapController() = 0;
  virtual void removeRouteMapController() = 0;
  // Shown at the bottom of the map, 8 points above its edge.
  virtual void showQuitPreviewButton() = 0;
  virtual void hideQuitPreviewButton() = 0;

  // ---- Mode 7: results around a point.
  // The search-around bar (created on first use) across the top.
  virtual void showSearchAroundBar() = 0;
  virtual void removeSearchAroundBar() = 0;
  // The place card container below the 48-point bar, or over the whole map.
  virtual void setPlaceCardBelowSearchAroundBar(bool below) = 0;

  // ---- Mode 8: taxi ordering.
  virtual UIModeTaxiOrderState taxiOrderState() = 0;
  // 0 closed, 1 start, 4 ordering, 5 order accepted.
  virtual void setTaxiUIType(int type) = 0;
  virtual void submitTaxiServiceCheckNetRequest() = 0;
};
