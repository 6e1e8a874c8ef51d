#pragma once
// GVMiniCalloutView: the mark of the tapped marker while the place card shows. One shared
// object remembers the marker (its owner), keeps the larger "selected" marker image above the
// map at the owner's position (grown in when the owner is new), and tells the place card when it
// is tapped or closed. Main thread only; made on first use and never released.
//
// Notifications, all without object: clear posts kGVResetPOIMiniDetailNotification then
// kGVHidePOIMiniDetailNotification; click posts kGVExpandPOIMiniDetailNotification.
#include <memory>

#include "map/view/gv_map_overlay.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/view.hpp"

class GVAnnotationView;

inline constexpr const char* kGVResetPOIMiniDetailNotification = "GVResetPOIMiniDetailNotification";
inline constexpr const char* kGVHidePOIMiniDetailNotification = "GVHidePOIMiniDetailNotification";
inline constexpr const char* kGVExpandPOIMiniDetailNotification = "GVExpandPOIMiniDetailNotification";

class GVMiniCalloutView : public platform::View, public GVMapCallout {
 public:
  static constexpr double kGrowStartScale = 0.1;
  static constexpr double kGrowSeconds = 0.3;
  static constexpr double kGrowScaleX = 1.05;
  static constexpr double kGrowScaleY = 1.1;
  static constexpr double kSettleSeconds = 0.1;

  static const std::shared_ptr<GVMiniCalloutView>& defaultCalloutView();
  // The shared mini callout when it was made, else null.
  static GVMiniCalloutView* existingCalloutView();

  GVMiniCalloutView();
  ~GVMiniCalloutView() override;

  // Opens the mini callout for the view (nil: closed).
  void setUser(GVAnnotationView* view);
  GVAnnotationView* user() const { return user_; }
  const std::shared_ptr<platform::Button>& markerView() const { return markerView_; }
  // Hides or shows the mini callout and its mark.
  void setHidden(bool hidden) override;
  // Closes silently.
  void doClear();
  // Closes and resets the place card.
  void clear();
  void clearIfOwnerIs(const GVAnnotationView* view);
  void updatePosition() override;
  void updatePositionIfItemId(void* item) override;
  // The map does not pan for the mini callout.
  void scrollSelfToVisible() {}
  bool pointInside(platform::Point point, const platform::Event* event) const override;
  void startMarkerGrowupAnimation();
  // A tap on the mark: the place card expands. Always handled.
  bool click() override;

  // The map view's side.
  bool calloutHidden() const override { return isHidden(); }
  void setCalloutHidden(bool hidden) override { setHidden(hidden); }
  bool pointInsideCallout(platform::Point pointInMapView, GVMapView& mapView) override;

 private:
  GVAnnotationView* user_ = nullptr;
  std::shared_ptr<platform::Button> markerView_;
};
