#pragma once
// LocationOverlay: the overlay of the user's own position, one marker showing the map view's user
// location record ("location.png", centred on the position). It follows the map view's location
// notifications: without a valid fix the marker's callout cannot open; each valid fix loads the
// marker (once per record) and moves the engine's location marker with the fix's position,
// course and accuracy; the very first fix after installation centres the map at level 16.
// Its type is 8, or 12 while it serves the location-sharing map, where its callout has no
// buttons. While the taxi screens offer a recorded voice order (record state 2) the callout
// carries the voice button and a tap on the bubble plays or stops the recording.
//
// Make it with create, which registers it with the map view; it lives as long as the map view.
// Main thread only.
#include <functional>
#include <memory>
#include <string_view>

#include "map/view/gv_map_location_overlay.hpp"
#include "map/view/gv_map_view.hpp"
#include "markers/gv_overlay.hpp"
#include "markers/gv_place_annotation.hpp"
#include "markers/gv_user_location_view.hpp"
#include "platform/foundation/notification_center.hpp"

// Posted after a reload that changed the marker, without object: the main screen updates its
// location-sharing icon.
inline constexpr std::string_view GVLocationShareUpdateMapViewIconNotification =
    "GVLocationShareUpdateMapViewIconNotification";
// Posted with the callout owner's model (std::shared_ptr<GVAnnotation>) as object: the main
// screen opens street view at the user's position.
inline constexpr std::string_view GVBaseStartStreetviewControllerFromPOINotification =
    "GVBaseStartStreetviewControllerFromPOINotification";
// The setting that records that the map was once centred on a fix.
inline constexpr std::string_view kFirstLocatedKey = "firstLocated";

// The taxi screens' recorded voice order, played from the callout; the taxi module plugs it in.
class GVVoiceOrderPlayer {
 public:
  virtual ~GVVoiceOrderPlayer() = default;
  virtual bool isPlaying() const = 0;
  virtual void startPlayVoice() = 0;
  virtual void stopPlayVoice() = 0;
};

class LocationOverlay : public GVOverlay, public GVMapLocationOverlay {
 public:
  static constexpr int kFirstLocatedLevel = 16;
  // The voice-order button of the callout bubbles.
  static constexpr int kVoiceBubbleButton = 8;

  // A new overlay, registered with the map view as its location overlay and added to it.
  static std::shared_ptr<LocationOverlay> create(GVMapView& mapView);
  LocationOverlay();

  // Where the voice order plays from; and whether car navigation runs in a background mode (its
  // marker moves then without animation). The taxi and navigation modules plug these in.
  static void setVoiceOrderPlayer(std::weak_ptr<GVVoiceOrderPlayer> player);
  static void setNavigationBackgroundModeQuery(std::function<bool()> query);

  int type() const override;
  void doLoad() override;
  std::shared_ptr<GVAnnotationView> viewForAnnotation(const std::shared_ptr<GVAnnotation>& annotation,
                                                      std::shared_ptr<GVAnnotationView> reusingView) override;
  // Nothing while the marker already shows the map view's current record.
  void reload() override;
  void refreshCalloutAccessory();

  bool respondsToClickCalloutView() const override { return true; }
  // In state 2 with a valid fix: plays the voice order, or stops it while it plays.
  void clickCalloutView(GVCalloutView& callout) override;
  void clickRightAccessory(platform::Control& sender) override {}
  // The default left button opens the nearby search; any other asks for street view here.
  void clickLeftAccessory(platform::Control& sender) override;

  void handleUserLocationDidChange();
  void handleUserLocationDidUpdateReverseInfo() { refreshCalloutAccessory(); }

  bool isUsedForLocationShare() const { return isUsedForLocationShare_; }
  void setLocationForShare(bool share) override;
  bool isShowHeading() const { return showHeading_; }
  void setShowHeading(bool showHeading) override { showHeading_ = showHeading; }
  void setNeedsAnimate(bool needs) override { GVOverlay::setNeedsAnimate(needs); }
  // The marker's callout cannot open while disabled.
  bool disableUserLocationView() { return !userLocationView()->canShowCallout(); }
  void setDisableUserLocationView(bool disable);

  // Made on first use: an empty frame, callout on.
  const std::shared_ptr<GVUserLocationView>& userLocationView();
  void setUserLocationView(std::shared_ptr<GVUserLocationView> view) { userLocationView_ = std::move(view); }
  // The model that shows the map view's current record (null before the first fix): select it
  // to open the user's callout.
  const std::shared_ptr<GVUserLocationAnnotation>& userLocationAnnotation() const { return annotation_; }

 private:
  std::shared_ptr<GVUserLocationView> userLocationView_;
  bool showHeading_ = false;
  bool isUsedForLocationShare_ = false;
  std::shared_ptr<GVUserLocationAnnotation> annotation_;
  platform::ObserverToken locationChanged_, reverseInfoUpdated_;
};
