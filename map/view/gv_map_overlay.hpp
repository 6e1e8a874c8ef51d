#pragma once
// The seam between the map view and the marker layer above it (markers/): the map view keeps
// overlays, finds markers by engine item or by model, taps and selects them, and keeps the
// shared callouts in place as the camera moves, all through these abstract classes, which the
// marker layer implements. Main thread only.
#include <cstddef>
#include <memory>

#include "core/gv_annotation.hpp"
#include "platform/graphics/geometry.hpp"

class GVMapView;

// One marker of an overlay, as the map view sees it.
class GVMapMarker {
 public:
  virtual ~GVMapMarker() = default;
  // The engine's handle of the marker's item; null before the overlay's first hand-over.
  virtual void* itemId() const = 0;
  // The model the marker shows (null for none); compared by identity.
  virtual const GVAnnotation* annotationModel() const = 0;
  // Whether a tap opens the mini callout and the place card rather than the bubble.
  virtual bool needsShowMiniCalloutView() = 0;
  // A tap on the marker; true when it was handled.
  virtual bool onTap() = 0;
  // Opens the marker's callout (or mini callout).
  virtual void showCallout() = 0;
};

// One layer of markers, kept by the map view from addOverlay on.
class GVMapOverlay {
 public:
  virtual ~GVMapOverlay() = default;
  // Rebuilds the markers and hands them to the engine under type().
  virtual void reload() = 0;
  virtual int type() const = 0;
  virtual bool hidden() const = 0;
  virtual void setHidden(bool hidden) = 0;
  // The markers of the last reload, in order.
  virtual size_t markerCount() const = 0;
  virtual std::shared_ptr<GVMapMarker> markerAt(size_t index) const = 0;
  // Whether the overlay's models include this one (by identity).
  virtual bool holdsAnnotation(const GVAnnotation& annotation) const = 0;
  // The engine's drop-down animation of this overlay's markers ended.
  virtual void animationDropDownDidStop(bool finished) = 0;
  // The long-pressed point's overlay shows itself again when one of its models is selected.
  virtual bool unhidesWhenSelected() const { return false; }
};

// A shared callout (the bubble, or the mini callout's selected mark), as the map view sees it.
class GVMapCallout {
 public:
  virtual ~GVMapCallout() = default;
  // Follows the owner's marker after the camera moved.
  virtual void updatePosition() = 0;
  // Follows the owner's marker when that engine item moved.
  virtual void updatePositionIfItemId(void* item) = 0;
  virtual bool calloutHidden() const = 0;
  virtual void setCalloutHidden(bool hidden) = 0;
  // Whether a point of the map view lies on the callout's touch area.
  virtual bool pointInsideCallout(platform::Point pointInMapView, GVMapView& mapView) = 0;
  // A tap on the callout's touch area; true when handled.
  virtual bool click() = 0;
};

// The two shared callouts, registered by the marker layer as it makes them; null until then.
// They live as long as the process.
struct GVMapCallouts {
  static inline GVMapCallout* bubble = nullptr;
  static inline GVMapCallout* mini = nullptr;
};
