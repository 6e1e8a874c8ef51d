// The map view's user location: the location manager, start-up filtering of fixes, the shift
// into the map datum, tracking modes and the compass heading.
#include "core/coordinate_transformer.hpp"
#include "core/national_datum.hpp"
#include "map/view/gv_map_view.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/run_loop.hpp"

// Hands the location manager's callbacks on to the view's did… methods, leaving out the previous
// location that comes with each fix. The view pointer is not owned, so the view must outlive every
// callback that can still reach this object.
class GVMapView::LocationForwarder : public platform::LocationManagerDelegate {
 public:
  explicit LocationForwarder(GVMapView* view) : view_(view) {}
  void locationManagerDidUpdateToLocation(platform::LocationManager&, const platform::Location& location,
                                          const std::optional<platform::Location>&) override {
    view_->didUpdateToLocation(location);
  }
  void locationManagerDidUpdateHeading(platform::LocationManager&, const platform::Heading& heading) override {
    view_->didUpdateHeading(heading);
  }
  void locationManagerDidFailWithError(platform::LocationManager&, const platform::Error& error) override {
    view_->didFailWithError(error);
  }

 private:
  GVMapView* view_;
};

namespace {

void postUserLocationDidChange() {
  platform::NotificationCenter::defaultCenter().post(kGVUserLocationDidChangeNotification);
}

// Degrees to the datum shift's units and back; a rejected shift keeps the fix as it came.
platform::LocationCoordinate shiftedToMapDatum(platform::LocationCoordinate coordinate) {
  const auto longitude = static_cast<uint32_t>(coordinate.longitude * kNationalDatumUnitsPerDegree);
  const auto latitude = static_cast<uint32_t>(coordinate.latitude * kNationalDatumUnitsPerDegree);
  uint32_t outLongitude = 0, outLatitude = 0;
  if (wgs84ToNationalDatum(1, longitude, latitude, 0, 0, 0, &outLongitude, &outLatitude) == kNationalDatumRejected) {
    return coordinate;
  }
  // The shift takes longitude before latitude, but the coordinate is built latitude first, so the
  // two results change places here.
  return {outLatitude / kNationalDatumUnitsPerDegree, outLongitude / kNationalDatumUnitsPerDegree};
}

}  // namespace

// Builds the manager on first use, so calling this is what creates it. Code that must not bring
// one into being, such as stopLocation(), tests locationManager_ instead. The forwarder is held in
// a member beside the manager and is set before any updates are started.
platform::LocationManager& GVMapView::locationManager() {
  if (!locationManager_) {
    locationForwarder_ = std::make_shared<LocationForwarder>(this);
    locationManager_ = platform::LocationManager::create();
    locationManager_->setDelegate(locationForwarder_);
    locationManager_->setDesiredAccuracy(platform::kLocationAccuracyBestForNavigation);
    locationManager_->setDistanceFilter(platform::kDistanceFilterNone);
  }
  return *locationManager_;
}

void GVMapView::setShowsUserLocation(bool shows) {
  // Without this return, a repeated call with true would start the first-fix filtering again and
  // hold back fixes already on display.
  if (shows == showsUserLocation_) return;
  showsUserLocation_ = shows;
  if (locationOverlay_) {
    locationOverlay_->setNeedsAnimate(true);
    locationOverlay_->setShowHeading(shows);
  }
  if (shows) {
    startLocation();
    locationManager().setHeadingFilter(platform::kHeadingFilterNone);
    locationManager().startUpdatingHeading();
  } else {
    stopLocation();
    // Only the validity flag falls; userLocation_ keeps the last fix, so getLocationAccuracy() and
    // the tracking modes can still read it.
    setUserLocationValid(false);
  }
}

// The filter is armed before updates begin, so that even a fix delivered at once goes through it.
void GVMapView::startLocation() {
  needsFilteringFirstLocations_ = true;
  locationManager().startUpdatingLocation();
}

// Ends both position and heading updates, although startLocation() begins only the first;
// setShowsUserLocation() starts the heading itself.
void GVMapView::stopLocation() {
  if (!locationManager_) return;
  locationManager_->stopUpdatingLocation();
  locationManager_->stopUpdatingHeading();
}

// Runs for each accepted fix, so the comparison keeps the engine call and the redraw to real
// changes of state.
void GVMapView::setUserLocationValid(bool valid) {
  if (valid == userLocationValid_) return;
  userLocationValid_ = valid;
  GLMapSetLocationValid(world_, valid);
  setNeedsDisplayGL();
}

void GVMapView::handleHeadingDirection(double degrees) {
  GLMapSetHeading(world_, static_cast<float>(degrees));
  // Kept for setUserTrackingMode(), which turns the map by the last compass angle when mode 2
  // begins.
  angleOfHeading_ = degrees;
  setNeedsDisplayGL();
}

void GVMapView::setLocationInfo(int32_t x, int32_t y, float course, float accuracy, bool animated) {
  GLMapSetLocation(world_, x, y, course, accuracy, animated);
  setNeedsDisplayGL();
}

void GVMapView::setLocationShareInfo(int32_t x, int32_t y, float accuracy, bool animated) {
  GLMapSetShareLocation(world_, x, y, accuracy, animated);
  setNeedsDisplayGL();
}

// Answers 0 until a fix has been stored, so 0 alone does not mean an exact position.
double GVMapView::getLocationAccuracy() const { return userLocation_ ? userLocation_->horizontalAccuracy() : 0; }

void GVMapView::startWaveAnimation() {
  GLMapStartWaveAnimation(world_);
  setNeedsDisplayGL();
}

void GVMapView::setLocationForShare(bool share) {
  GLMapSetLocationForShare(world_, share);
  if (locationOverlay_) locationOverlay_->setLocationForShare(share);
  setNeedsDisplayGL();
}

void GVMapView::setLocationFollow(bool follow, bool headingNorth) {
  GLMapSetLocationFollow(world_, follow, headingNorth);
  setNeedsDisplayGL();
}

// Takes each device fix through the checks in order: unusable or old ones are dropped, the
// position is marked valid, simulation shuts out the rest, and what remains is either held as a
// candidate or shown directly.
void GVMapView::didUpdateToLocation(const platform::Location& location) {
  const double age = platform::Clock::current()->date().timeIntervalSinceDate(location.timestamp());
  // A negative accuracy marks a fix without a usable position. The age test drops fixes that were
  // measured well before they were delivered.
  if (location.horizontalAccuracy() < 0 || age > kMaximumFixAgeSeconds) return;
  // Valid before the fix is announced, so that those who hear of it see a valid position.
  setUserLocationValid(true);
  // While navigation simulates, its own fixes are shown; the device's only keep the position valid.
  if (navigationFilter_ && navigationFilter_->isSimulating()) return;
  if (needsFilteringFirstLocations_) {
    // The first fixes after a start are often coarse: show the best of the first 0.3 s once.
    if (!candidateLocation_) {
      // Only the fix that fills the empty candidate starts the timer, so one delayed call closes
      // the window, and its time runs from the first usable fix rather than from startLocation().
      candidateLocation_ = location;
      platform::RunLoop::current().performAfterDelay(this, kFirstFixFilteringSeconds,
                                                     [this] { updateUserLocationAndStopFiltering(); });
    } else if (location.horizontalAccuracy() <= candidateLocation_->horizontalAccuracy()) {
      // Equal accuracy also replaces the candidate, so the newer fix wins: of 65, 30, 30 and 50
      // metres, the second 30 is shown.
      candidateLocation_ = location;
    }
  } else {
    updateUserLocation(location);
  }
}

void GVMapView::updateUserLocationAndStopFiltering() {
  // The candidate is passed by reference, so it must be shown before the reset below destroys it.
  if (candidateLocation_) updateUserLocation(*candidateLocation_);
  needsFilteringFirstLocations_ = false;
  candidateLocation_.reset();
}

// Turns a fix into the shared user location and announces it. Set inMapDatum for a position that
// is already shifted, since a second shift would move it off its place. The navigation filter gets
// the original fix together with the shifted values, which it may overwrite.
void GVMapView::updateUserLocation(const platform::Location& location, bool inMapDatum) {
  const platform::LocationCoordinate shifted =
      inMapDatum ? location.coordinate() : shiftedToMapDatum(location.coordinate());
  double longitude = shifted.longitude;
  double latitude = shifted.latitude;
  double course = location.course();
  // During navigation the fix is matched to the route: its position and course are the road's.
  const bool matched = navigationFilter_ && navigationFilter_->writeLocation(location, &longitude, &latitude, &course);
  // Made once and then updated in place, so whoever holds the object sees later fixes without
  // fetching it again.
  if (!userLocation_) userLocation_ = std::make_shared<GVUserLocation>();
  GVUserLocation& user = *userLocation_;
  user.setMapPoint(CoordinateTransformer::coordinateToClientPoint({longitude, latitude}));
  user.setHorizontalAccuracy(location.horizontalAccuracy());
  user.setCourse(course);
  user.setSpeed(location.speed());
  // This flag also decides who turns the heading: while it is true, didUpdateHeading() ignores the
  // compass. A matched fix counts at any speed, because its course comes from the road.
  gpsHeadingBelievable_ = matched || location.speed() > kBelievableCourseSpeed;
  // A course measured at low speed is mostly noise, so -1 replaces the value set above and stands
  // for no known course.
  if (!gpsHeadingBelievable_) user.setCourse(-1);
  if (!locationOverlay_) {
    setLocationInfo(user.mapPoint().x, user.mapPoint().y, static_cast<float>(user.course()),
                    static_cast<float>(user.horizontalAccuracy()), true);
  }
  // Told last, once position, accuracy, course and speed are all in place, so that listeners do
  // not read a half-updated record.
  if (delegate_) delegate_->mapViewDidUpdateUserLocation(*this, user);
  postUserLocationDidChange();
}

// The delegate hears of the error while the position still counts as valid; observers of the
// notification find it already cleared. With showsUserLocation_ false, a later
// setShowsUserLocation(true) passes its equality check and starts location again.
void GVMapView::didFailWithError(const platform::Error& error) {
  if (delegate_) delegate_->mapViewDidFailToLocateUserWithError(*this, error);
  setUserLocationValid(false);
  showsUserLocation_ = false;
  postUserLocationDidChange();
}

void GVMapView::didUpdateHeading(const platform::Heading& heading) {
  // A negative accuracy marks an unusable reading. A believable course takes precedence, so
  // compass and course do not pull the heading back and forth.
  if (heading.headingAccuracy < 0 || gpsHeadingBelievable_) return;
  handleHeadingDirection(heading.magneticHeading);
}

// Mode 0 stops following, 1 follows the position, and 2 also turns and tilts the map. Other values
// and the current mode are ignored.
void GVMapView::setUserTrackingMode(int mode) {
  if (mode == userTrackingMode_ || mode < 0 || mode > 2) return;
  // Mode 0 passes even when following is disabled, so tracking can still be switched off.
  if (!followUserLocationEnabled_ && mode != 0) return;
  const int old = userTrackingMode_;
  // Posted before the members change: an observer that asks the view still gets the old mode and
  // must take the new one from the dictionary.
  platform::NotificationCenter::defaultCenter().post(
      kGVUserTrackingModeDidChangeNotification,
      platform::Value::dictionary({{"oldUserTrackingMode", old}, {"newUserTrackingMode", mode}}));
  previousTrackingMode_ = old;
  userTrackingMode_ = mode;
  if (mode != 0 && userLocation_) {
    // A locate by hand from far out comes down to the level of the user's city.
    const _ZGMapPoint user = userLocation_->mapPoint();
    const std::optional<int> cityLevel =
        manualLocating_ && cityScaleLookup_ ? cityScaleLookup_(mapGetCityByPos(user)) : std::nullopt;
    // Only ever zooms in: with a city level of 12, a map at 10 goes to 12, while one at 15 keeps
    // its level.
    if (cityLevel && scale() < *cityLevel) {
      setCenterCoordinate(user, *cityLevel, true, true);
    } else {
      setCenterCoordinate(user, true);
    }
    // Used up by one centring. Without a known position this block is skipped, and the request
    // stays for a later mode change.
    manualLocating_ = false;
  }
  if (mode == 2) {
    setLocationFollow(true, true);
    // Guidance turns the map to the road's course, otherwise to the compass.
    const double angle = navigating_ && userLocation_ ? userLocation_->course() : angleOfHeading_;
    // The map turns against the heading so that the direction of travel points up: a heading of 90
    // gives a rotation of -90.
    setMapRotateAndSkew(static_cast<float>(-angle), 45, true);
  } else {
    // Modes 0 and 1 leave the map's rotation and tilt as they are.
    setLocationFollow(mode == 1, false);
  }
}
