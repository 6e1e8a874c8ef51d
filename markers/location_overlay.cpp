/*
 * Keeps one marker model and one cached view for the map view's user location record. A location
 * change first switches the callout on or off, then asks for a reload and passes the fix on to the
 * map view. doLoad wraps the record in a model, and viewForAnnotation gives that model to the
 * cached view. The callout's buttons depend on the sharing flag and the record's type, so
 * refreshCalloutAccessory runs when the view is configured, when the reverse info arrives and when
 * sharing is switched. The voice player and the navigation query are process-wide and may be
 * plugged in before an overlay exists.
 */
#include "markers/location_overlay.hpp"

#include "markers/gv_callout_view.hpp"
#include "markers/gv_marker_layer_services.hpp"
#include "markers/gv_overlay_type.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "widgets/gv_button_factory.hpp"

namespace {

struct Plugs {
  // Held weakly: clickCalloutView locks it at the tap, and a tap after the player is gone does
  // nothing.
  std::weak_ptr<GVVoiceOrderPlayer> voicePlayer;
  // May stay empty; handleUserLocationDidChange tests it before the call and takes empty as "not
  // in the background".
  std::function<bool()> navigationBackgroundMode;
};

Plugs& plugs() {
  static platform::NeverDestroyed<Plugs> instance;
  return *instance;
}

// The record the marker shows, if any.
const GVUserLocation* shownRecord(const GVAnnotationView* view) {
  if (!view) return nullptr;
  // The cast gives null both for a view without a model and for a model of another kind, so either
  // counts as showing no record.
  const auto* model = dynamic_cast<const GVUserLocationAnnotation*>(view->annotation().get());
  return model ? model->userLocation().get() : nullptr;
}

}  // namespace

std::shared_ptr<LocationOverlay> LocationOverlay::create(GVMapView& mapView) {
  // The overlay must be owned by a shared_ptr: refreshCalloutAccessory takes weak_from_this for
  // the voice button's handler, and without an owner that pointer would be empty.
  auto overlay = std::make_shared<LocationOverlay>();
  mapView.setLocationOverlay(overlay);
  mapView.addOverlay(overlay);
  return overlay;
}

LocationOverlay::LocationOverlay() {
  // The marker layer recognises the user's own position by its model.
  GVMarkerLayerServices::setUserLocationQuery([](const GVAnnotation& annotation) {
    return dynamic_cast<const GVUserLocationAnnotation*>(&annotation) != nullptr;
  });
  auto& center = platform::NotificationCenter::defaultCenter();
  // Both handlers capture the bare this, so neither registration may outlive the overlay; the
  // tokens are kept as its members.
  locationChanged_ = center.addMainThreadObserver(kGVUserLocationDidChangeNotification,
                                                  [this](const platform::Notification&) { handleUserLocationDidChange(); });
  reverseInfoUpdated_ = center.addMainThreadObserver(
      GVUserLocationDidUpdateReverseInfo, [this](const platform::Notification&) { handleUserLocationDidUpdateReverseInfo(); });
}

void LocationOverlay::setVoiceOrderPlayer(std::weak_ptr<GVVoiceOrderPlayer> player) {
  plugs().voicePlayer = std::move(player);
}

void LocationOverlay::setNavigationBackgroundModeQuery(std::function<bool()> query) {
  plugs().navigationBackgroundMode = std::move(query);
}

int LocationOverlay::type() const {
  return isUsedForLocationShare_ ? GVOverlayTypeLocationForShare : GVOverlayTypeLocation;
}

void LocationOverlay::doLoad() {
  GVMapView* map = GVMapView::defaultMapView();
  // Before the first record the annotation set stays as it is and no model is made.
  if (!map || !map->userLocation()) return;
  // Records are compared by pointer. A fix written into the same record keeps its model; a new
  // record object gets a new one.
  if (!annotation_ || annotation_->userLocation() != map->userLocation()) {
    annotation_ = std::make_shared<GVUserLocationAnnotation>(map->userLocation());
  }
  setAnnotationSet({annotation_});
}

std::shared_ptr<GVAnnotationView> LocationOverlay::viewForAnnotation(const std::shared_ptr<GVAnnotation>& annotation,
                                                                     std::shared_ptr<GVAnnotationView>) {
  // The offered reusable view is ignored: the overlay has a single view, which also carries the
  // callout's on/off state.
  const auto& view = userLocationView();
  // Has to come before refreshCalloutAccessory, which reads the record's type through the view's
  // model and would otherwise choose the buttons for the previous one.
  view->setAnnotation(annotation);
  view->setImageName("location.png");
  view->setAnchorPoint({0, 0});
  refreshCalloutAccessory();
  return view;
}

void LocationOverlay::reload() {
  platform::assertMainThread("LocationOverlay::reload");
  GVMapView* map = GVMapView::defaultMapView();
  // The same record object means nothing to rebuild, even if its fields have changed; the icon
  // notification below is then not posted either.
  if (map && userLocationView_ && map->userLocation() && shownRecord(userLocationView_.get()) == map->userLocation().get()) {
    return;
  }
  GVOverlay::reload();
  platform::NotificationCenter::defaultCenter().post(GVLocationShareUpdateMapViewIconNotification);
}

void LocationOverlay::refreshCalloutAccessory() {
  const auto& view = userLocationView();
  if (isUsedForLocationShare_) {
    view->setLeftCalloutAccessoryView(nullptr);
    view->setRightCalloutAccessoryView(nullptr);
  } else {
    view->setLeftCalloutAccessoryView(defaultLeftCalloutButton());
    std::shared_ptr<platform::Button> right;
    const GVUserLocation* record = shownRecord(view.get());
    if (record && record->userLocationType() == GVUserLocation::UserLocationTypeReplay) {
      // A strong pointer in the handler would let a button on the overlay's own view keep the
      // overlay alive.
      std::weak_ptr<GVOverlay> weak = weak_from_this();
      right = GVButtonFactory::bubbleButtonWithType(
          kVoiceBubbleButton, static_cast<GVOverlay*>(this), [weak](platform::Control& sender, const platform::Event*) {
            if (auto self = weak.lock()) self->clickRightAccessory(sender);
          });
      // A tap on the button lands on the bubble's body, which plays the recording.
      if (right) right->setUserInteractionEnabled(false);
    }
    // For a record of another type this is null, which takes away a voice button set earlier.
    view->setRightCalloutAccessoryView(right);
  }
  view->setChanged(true);
}

void LocationOverlay::clickCalloutView(GVCalloutView&) {
  GVMapView* map = GVMapView::defaultMapView();
  // This check also guards the dereference of the record in the next line.
  if (!map || !map->userLocationValid()) return;
  if (map->userLocation()->userLocationType() != GVUserLocation::UserLocationTypeReplay) return;
  auto player = plugs().voicePlayer.lock();
  if (!player) return;
  if (player->isPlaying()) {
    player->stopPlayVoice();
  } else {
    player->startPlayVoice();
  }
}

void LocationOverlay::clickLeftAccessory(platform::Control& sender) {
  // The default button is recognised by identity, so defaultLeftCalloutButton must return the same
  // object that refreshCalloutAccessory put into the callout.
  if (const auto left = defaultLeftCalloutButton(); left && left.get() == &sender) {
    GVOverlay::clickLeftAccessory(sender);
    return;
  }
  // The sender's direct superview is passed as the callout, so such a button has to sit
  // immediately inside the callout view.
  GVAnnotationView* owner = annotationViewWithCalloutView(sender.superview());
  if (!owner) return;
  platform::NotificationCenter::defaultCenter().post(GVBaseStartStreetviewControllerFromPOINotification,
                                                     owner->annotation());
}

void LocationOverlay::handleUserLocationDidChange() {
  GVMapView* map = GVMapView::defaultMapView();
  if (!map || !map->userLocationValid()) {
    // Without a valid fix just the callout is turned off; the marker and the last position passed
    // to the map view stay.
    setDisableUserLocationView(true);
    return;
  }
  setDisableUserLocationView(false);
  const GVUserLocation& record = *map->userLocation();
  auto& defaults = platform::UserDefaults::standard();
  // The flag lives in the user defaults and not in the overlay, so a restart does not move the map
  // again.
  if (!defaults.boolForKey(kFirstLocatedKey)) {
    map->setCenterCoordinate(record.mapPoint(), kFirstLocatedLevel, false, true);
    defaults.setBool(kFirstLocatedKey, true);
  }
  // May return early for a known record. The position still moves, because setLocationInfo below
  // runs for every valid fix.
  reload();
  const bool background = plugs().navigationBackgroundMode && plugs().navigationBackgroundMode();
  map->setLocationInfo(record.mapPoint().x, record.mapPoint().y, static_cast<float>(record.course()),
                       static_cast<float>(record.horizontalAccuracy()), !background);
}

void LocationOverlay::setLocationForShare(bool share) {
  // Set before the refresh, which reads it to decide on the buttons. type() changes from here on
  // as well.
  isUsedForLocationShare_ = share;
  refreshCalloutAccessory();
}

void LocationOverlay::setDisableUserLocationView(bool disable) {
  // The view's canShowCallout is the only store of this state, so even asking for it creates the
  // view on first use.
  if (disable == disableUserLocationView()) return;
  userLocationView()->setCanShowCallout(!disable);
}

const std::shared_ptr<GVUserLocationView>& LocationOverlay::userLocationView() {
  if (!userLocationView_) {
    userLocationView_ = std::make_shared<GVUserLocationView>(platform::Rect());
    userLocationView_->setCanShowCallout(true);
  }
  return userLocationView_;
}
