#pragma once
// The map view's side of the overlay that shows the user's own position (the marker layer
// implements it and registers it with setLocationOverlay). Once one is registered, that overlay
// feeds the engine's location marker from the fixes the view announces; the view only tells it
// when the compass is in use, when the marker should drop in again and when it takes the
// location-sharing look. Main thread only.
class GVMapLocationOverlay {
 public:
  virtual ~GVMapLocationOverlay() = default;
  // The view receives compass headings (kept for readers).
  virtual void setShowHeading(bool showHeading) = 0;
  // The marker drops in again at the next load.
  virtual void setNeedsAnimate(bool needs) = 0;
  // The marker's location-sharing look (no callout buttons).
  virtual void setLocationForShare(bool share) = 0;
};
