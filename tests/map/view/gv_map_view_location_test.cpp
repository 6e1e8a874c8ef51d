// The map view's user location on the hand-driven clock: fix filtering, the datum shift, the
// heading and the tracking modes. Fixes are handed to the view as its location manager would.
#include <gtest/gtest.h>

#include <cmath>

#include "core/coordinate_transformer.hpp"
#include "core/national_datum.hpp"
#include "map/engine/gl_map_world.hpp"
#include "map/view/gv_map_view.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/location/location_source_choice.hpp"
#include "tests/map/view/sample_map_view.hpp"
#include "tests/map/view/tile_test_support.hpp"

namespace {

// Tests drive two clocks by hand: step() advances the main run loop, which fires the view's
// timers, while GLMapStepAnimations takes its own explicit times and moves the camera. Advancing
// one does not advance the other, so a test that checks the camera has to step the engine as well.
class GVMapViewLocationTest : public SampleMapViewTest {
 protected:
  void SetUp() override {
    SampleMapViewTest::SetUp();
    // A skip in the base SetUp only leaves that function, so it is checked again here before a map
    // is built. TearDown still runs after a skip, and resetting the empty view_ there does
    // nothing.
    if (IsSkipped()) return;
    view_ = makeSampleMap();
    ASSERT_TRUE(view_);
    auto& centre = platform::NotificationCenter::defaultCenter();
    changed_ = centre.addObserver(kGVUserLocationDidChangeNotification,
                                  [this](const platform::Notification&) { ++locationPosts_; });
    // The posted object must hold a platform::Value, otherwise any_cast throws. Each pair is (old
    // mode, new mode), so going from following to following with heading is stored as {1, 2}.
    modes_ = centre.addObserver(kGVUserTrackingModeDidChangeNotification, [this](const platform::Notification& n) {
      const auto& info = std::any_cast<const platform::Value&>(n.object);
      modePosts_.emplace_back(info["oldUserTrackingMode"].asInt(), info["newUserTrackingMode"].asInt());
    });
  }
  void TearDown() override {
    // The view is released before the base fixture takes down what the view was built on.
    view_.reset();
    SampleMapViewTest::TearDown();
  }

  // A fix `age` seconds old at the clock's now.
  platform::Location fix(double latitude, double longitude, double accuracy, double speed = 0, double course = 90,
                         double age = 0) {
    // The last two arguments swap places: this helper takes speed before course, the constructor
    // course before speed. The timestamp is the hand-driven clock's date minus `age`, so an age of
    // 5 gives a fix stamped five seconds ago without moving the clock.
    return platform::Location({latitude, longitude}, 30, accuracy, 10, course, speed,
                              clock_->date().addingTimeInterval(-age));
  }
  // Starts locating without letting the real sources deliver: fixes come from the test.
  void startFiltering() {
    // The order matters: startLocation opens the filtering window, and stopping the manager
    // afterwards cuts off its deliveries but leaves the window open.
    view_->startLocation();
    view_->locationManager().stopUpdatingLocation();
  }
  // Where the shift into the map datum puts a position (up to the shift's own noise).
  static _ZGMapPoint shiftedPoint(double latitude, double longitude) {
    // The shift works in whole units with longitude first, so degrees are scaled and truncated on
    // the way in and divided back on the way out. It keeps state between calls, so calling this
    // helper moves that state on and two calls with the same position may differ slightly. Compare
    // its results with a tolerance.
    uint32_t lon = 0, lat = 0;
    wgs84ToNationalDatum(1, static_cast<uint32_t>(longitude * kNationalDatumUnitsPerDegree),
                         static_cast<uint32_t>(latitude * kNationalDatumUnitsPerDegree), 0, 0, 0, &lon, &lat);
    return CoordinateTransformer::coordinateToClientPoint(
        {lon / kNationalDatumUnitsPerDegree, lat / kNationalDatumUnitsPerDegree});
  }
  void step(double seconds) { platform::RunLoop::main().runFor(seconds); }

  std::shared_ptr<GVMapView> view_;
  platform::ObserverToken changed_, modes_;
  int locationPosts_ = 0;
  std::vector<std::pair<int64_t, int64_t>> modePosts_;
};

TEST_F(GVMapViewLocationTest, StartUpFilteringShowsTheBestOfTheFirstFixesOnce) {
  startFiltering();
  // The fixes arrive at 0, 0.05, 0.10 and 0.15 s. The 20 m fix at 31.862 beats the 80 m one, the
  // 40 m fix loses to it, and the second 20 m fix at 31.864 takes over on the tie.
  const struct {
    double latitude, accuracy;
  } fixes[] = {{31.861, 80}, {31.862, 20}, {31.863, 40}, {31.864, 20}};  // ties go to the later fix
  for (const auto& f : fixes) {
    view_->didUpdateToLocation(fix(f.latitude, 117.28, f.accuracy));
    step(0.05);
  }
  EXPECT_EQ(locationPosts_, 0) << "nothing is shown while filtering";
  // The loop has used 0.2 s, so this brings the clock to 0.4 s, past the 0.3 s window, and the one
  // held fix is posted.
  step(0.2);
  ASSERT_EQ(locationPosts_, 1);
  ASSERT_TRUE(view_->userLocation());
  EXPECT_EQ(view_->userLocation()->horizontalAccuracy(), 20);
  const _ZGMapPoint shown = view_->userLocation()->mapPoint();
  // The shift's noise rules out an exact match, so the test asks which candidate is nearer. The
  // two lie 0.002 degrees apart, roughly 220 m, far more than a few metres of noise.
  EXPECT_LT(std::abs(shown.y - shiftedPoint(31.864, 117.28).y), std::abs(shown.y - shiftedPoint(31.862, 117.28).y))
      << "the later of the two best fixes";
  EXPECT_TRUE(view_->userLocationValid());

  // After filtering each fix is shown at once.
  view_->didUpdateToLocation(fix(31.87, 117.28, 200));
  // Its accuracy of 200 m is much worse than the 20 m already shown, yet it is posted: once the
  // window has closed, fixes no longer compete on accuracy.
  EXPECT_EQ(locationPosts_, 2);
}

TEST_F(GVMapViewLocationTest, StaleAndUnknownFixesAreIgnored) {
  // The age limit includes five seconds, and a negative accuracy marks a fix without a position.
  // Filtering was never started here, so an accepted fix posts at once and can be counted straight
  // after the call.
  const struct {
    const char* name;
    double accuracy, age;
    bool shown;
  } cases[] = {
      {"fresh", 10, 0, true},
      {"five seconds old", 10, 5, true},
      {"six seconds old", 10, 6, false},
      {"no position", -1, 0, false},
  };
  for (const auto& c : cases) {
    const int before = locationPosts_;
    view_->didUpdateToLocation(fix(31.86, 117.28, c.accuracy, 0, 90, c.age));
    EXPECT_EQ(locationPosts_ - before, c.shown ? 1 : 0) << c.name;
  }
}

TEST_F(GVMapViewLocationTest, FixesAreShiftedIntoTheMapDatum) {
  view_->didUpdateToLocation(fix(31.86, 117.28, 10));
  ASSERT_TRUE(view_->userLocation());
  // The view and shiftedPoint each make their own call to the shift, so their noise differs and
  // the comparison allows 100 map units on each axis.
  const _ZGMapPoint shown = view_->userLocation()->mapPoint();
  const _ZGMapPoint expected = shiftedPoint(31.86, 117.28);
  // The shift carries a little noise of its own from call to call (a few metres).
  EXPECT_NEAR(shown.x, expected.x, 100);
  EXPECT_NEAR(shown.y, expected.y, 100);
  // coordinateToClientPoint takes longitude first, the reverse of fix(). The distance demanded
  // below is ten times the tolerance above, so a view that skipped the shift could not pass both
  // checks.
  const _ZGMapPoint unshifted = CoordinateTransformer::coordinateToClientPoint({117.28, 31.86});
  EXPECT_GT(std::abs(shown.x - unshifted.x) + std::abs(shown.y - unshifted.y), 1000) << "shifted by hundreds of metres";

  // One record for the whole run: later fixes update it, and its place content follows.
  const std::shared_ptr<GVUserLocation> record = view_->userLocation();
  view_->didUpdateToLocation(fix(31.87, 117.29, 10));
  // This compares pointers, not values. Code that holds the record sees later fixes through it,
  // and must copy the values if it wants to keep an earlier position.
  EXPECT_EQ(view_->userLocation(), record);
  EXPECT_EQ(record->content()["pointx"].asInt(), CoordinateTransformer::clientToServerX(record->mapPoint().x));
  EXPECT_EQ(record->content()["pointy"].asInt(), CoordinateTransformer::clientToServerY(record->mapPoint().y));
  EXPECT_EQ(record->name(), "我的位置");
  EXPECT_EQ(record->category(), "我的位置");
}

TEST_F(GVMapViewLocationTest, SlowFixesDropTheirCourseAndTheCompassIsUsed) {
  // Both fixes carry a course of 90. At speed 1.5 it is replaced by -1 and the compass angle is
  // taken; at speed 5 the course is kept and the compass reading is ignored.
  const struct {
    double speed;
    double course;  // what the user location keeps
    bool compassUsed;
  } cases[] = {{1.5, -1, true}, {5, 90, false}};
  for (const auto& c : cases) {
    view_->didUpdateToLocation(fix(31.86, 117.28, 10, c.speed, 90));
    EXPECT_EQ(view_->userLocation()->course(), c.course) << c.speed;
    platform::Heading heading;
    heading.magneticHeading = 33;
    heading.headingAccuracy = 5;
    // Clearing the angle first makes the result clear: 33 can only come from the heading delivered
    // next, and 0 means that heading was ignored.
    view_->handleHeadingDirection(0);
    view_->didUpdateHeading(heading);
    EXPECT_EQ(view_->getAngleOfHeading(), c.compassUsed ? 33 : 0) << c.speed;
  }
  // The angle is still 0 here because the last case, the fast one, ignored its compass reading.
  // The new fix has speed 0, so the compass would be used, and only the negative accuracy keeps 70
  // out. Putting the slow case last would leave 33 behind and break the check.
  platform::Heading untrusted;
  untrusted.magneticHeading = 70;
  untrusted.headingAccuracy = -1;
  view_->didUpdateToLocation(fix(31.86, 117.28, 10, 0));
  view_->didUpdateHeading(untrusted);
  EXPECT_EQ(view_->getAngleOfHeading(), 0);
}

TEST_F(GVMapViewLocationTest, TrackingModes) {
  view_->setFollowUserLocationEnabled(false);
  view_->setUserTrackingMode(1);
  EXPECT_EQ(view_->userTrackingMode(), 0);
  EXPECT_TRUE(modePosts_.empty()) << "nothing posted while following is not allowed";
  view_->setFollowUserLocationEnabled(true);

  view_->didUpdateToLocation(fix(31.86, 117.28, 10));
  platform::Heading heading;
  heading.magneticHeading = 30;
  heading.headingAccuracy = 5;
  view_->didUpdateHeading(heading);

  // Each row starts from the mode the previous one left. Returning to mode 0 does not level the
  // map: the skew of 45 from mode 2 stays.
  const struct {
    int mode;
    float rotation, skew;
  } steps[] = {{1, 0, 0}, {2, -30, 45}, {0, -30, 45}};
  double t = clock_->monotonicTime();
  for (const auto& s : steps) {
    const int old = view_->userTrackingMode();
    view_->setUserTrackingMode(s.mode);
    // Sixty steps of 1/30 s give the camera two seconds to arrive. `t` carries on from row to row,
    // so engine time never runs backwards.
    for (int i = 0; i < 60; ++i) GLMapStepAnimations(view_->engine(), t += 1.0 / 30);
    ASSERT_FALSE(modePosts_.empty());
    EXPECT_EQ(modePosts_.back(), std::make_pair(int64_t{old}, int64_t{s.mode}));
    EXPECT_EQ(view_->previousTrackingMode(), old);
    EXPECT_NEAR(view_->skew(), s.skew, 0.01) << s.mode;
    if (s.mode == 1) {
      const _ZGMapPoint centre = view_->centerCoordinate();
      EXPECT_NEAR(centre.x, view_->userLocation()->mapPoint().x, 4) << "following centres the user";
      EXPECT_NEAR(centre.y, view_->userLocation()->mapPoint().y, 4);
    }
  }
  const size_t posts = modePosts_.size();
  view_->setUserTrackingMode(0);
  EXPECT_EQ(modePosts_.size(), posts) << "the same mode again changes nothing";
}

// Guidance stands in for the navigation manager: it matches nothing and may simulate.
struct FakeNavigation : GVNavigationLocationFilter {
  bool simulating = false;
  // Returning false leaves the output pointers unwritten and tells the view that guidance has no
  // position of its own to offer.
  bool writeLocation(const platform::Location&, double*, double*, double*) override { return false; }
  bool isSimulating() const override { return simulating; }
};

TEST_F(GVMapViewLocationTest, WhileNavigationSimulatesRealFixesOnlyKeepTheLocationValid) {
  FakeNavigation navigation;
  navigation.simulating = true;
  // The view is handed a plain pointer to a local object and lives on until TearDown, so the
  // filter is taken out again before the test ends.
  view_->setNavigationLocationFilter(&navigation);
  view_->didUpdateToLocation(fix(31.86, 117.28, 10));
  // One second is longer than the filtering window, so a fix that was merely delayed would have
  // shown up by now.
  step(1);
  EXPECT_FALSE(view_->userLocation()) << "the device's fix is not shown";
  EXPECT_EQ(locationPosts_, 0);
  // The simulated fix (already in the map's datum) makes the record, which is valid at once.
  view_->updateUserLocation(fix(31.87, 117.29, 10), true);
  EXPECT_TRUE(view_->userLocationValid());
  view_->didFailWithError(platform::Error{"LocationError", 0, "unknown", {}});
  ASSERT_FALSE(view_->userLocationValid());
  view_->didUpdateToLocation(fix(31.86, 117.28, 10));
  EXPECT_TRUE(view_->userLocationValid()) << "a real fix marks the position valid again";
  // The tolerance is 1 rather than 100 because updateUserLocation was told the position is already
  // in the map's datum, so no noisy shift is applied.
  EXPECT_NEAR(view_->userLocation()->mapPoint().y,
              CoordinateTransformer::coordinateToClientPoint({117.29, 31.87}).y, 1)
      << "and still does not move it";
  view_->setNavigationLocationFilter(nullptr);
}

TEST_F(GVMapViewLocationTest, FollowingWithHeadingTurnsToTheCourseDuringGuidance) {
  // Brings equivalent angles to one value in [0, 360) before comparing: -120 becomes 240 and -30
  // becomes 330, whichever form the engine reports.
  const auto angleOf = [](float degrees) { return std::fmod(std::fmod(degrees, 360.0f) + 360.0f, 360.0f); };
  for (bool navigating : {false, true}) {
    // Setting the current mode again does nothing, so each pass returns to 0 first to make the
    // later switch to 2 a real change.
    view_->setUserTrackingMode(0);
    view_->setNavigating(navigating);
    view_->didUpdateToLocation(fix(31.86, 117.28, 10, 10, 120));
    step(1);
    // The angle is set directly because at speed 10 a heading sent through didUpdateHeading would
    // be ignored.
    view_->handleHeadingDirection(30);
    view_->setUserTrackingMode(2);
    // The first pass runs the engine two seconds ahead while the clock moves only one second
    // between passes. Without the extra 100 the second pass would start at an engine time already
    // gone by.
    double t = clock_->monotonicTime() + (navigating ? 100 : 0);
    for (int i = 0; i < 60; ++i) GLMapStepAnimations(view_->engine(), t += 1.0 / 30);
    EXPECT_NEAR(angleOf(view_->engine()->rotation()), angleOf(navigating ? -120 : -30), 0.5)
        << (navigating ? "the course while navigating" : "the compass otherwise");
    EXPECT_NEAR(view_->skew(), 45, 0.01);
  }
  view_->setNavigating(false);
}

TEST_F(GVMapViewLocationTest, ALocateByHandFromFarOutComesDownToTheCitysLevel) {
  std::vector<std::string> asked;
  view_->setCityScaleLookup([&](const std::string& city) -> std::optional<int> {
    asked.push_back(city);
    if (city.empty()) return std::nullopt;
    return 12;
  });
  const auto centre = tiletest::sampleCentre();
  const _ZGLocationCoordinate2D inCity = CoordinateTransformer::clientPointToCoordinate({centre.x, centre.y});
  // A fix already in the map's datum, in the sample city.
  view_->updateUserLocation(fix(inCity.latitude, inCity.longitude, 10), true);
  // A lookup result of 12 only ever brings the camera closer: level 8 goes to 12, while 15 is
  // already closer and stays. Without the manual flag the lookup is not even asked.
  const struct {
    const char* name;
    bool manual;
    int levelBefore, levelAfter;
  } cases[] = {
      {"by hand from far out", true, 8, 12},
      {"by hand from close in", true, 15, 15},
      {"not by hand", false, 8, 8},
  };
  int stops = 0;
  auto token = platform::NotificationCenter::defaultCenter().addObserver(
      kGVStopTrackingLocationNotification, [&](const platform::Notification&) { ++stops; });
  double t = clock_->monotonicTime();
  for (const auto& c : cases) {
    view_->setUserTrackingMode(0);
    // Starting 50000 units off the user means the centre check below passes only if following
    // really moved the camera. The final true keeps this move from posting the stop-tracking
    // notification.
    view_->setCenterCoordinate(_ZGMapPoint{centre.x + 50000, centre.y}, c.levelBefore, false, true);
    view_->setManualLocating(c.manual);
    asked.clear();
    const int stopsBefore = stops;
    view_->setUserTrackingMode(1);
    for (int i = 0; i < 90; ++i) GLMapStepAnimations(view_->engine(), t += 1.0 / 30);
    EXPECT_EQ(view_->scale(), c.levelAfter) << c.name;
    // The manual flag serves one locate and is then cleared, so it has to be set again before each
    // one.
    EXPECT_FALSE(view_->manualLocating()) << c.name;
    const _ZGMapPoint now = view_->centerCoordinate();
    EXPECT_NEAR(now.x, centre.x, 8) << c.name;
    EXPECT_EQ(asked.size(), c.manual ? 1u : 0u) << c.name;
    if (c.manual) {
      EXPECT_FALSE(asked[0].empty()) << "the city under the user";
    }
    EXPECT_EQ(stops, stopsBefore) << c.name << ": the zoom does not end the following it serves";
  }
}

TEST_F(GVMapViewLocationTest, FailingToLocateInvalidatesTheLocation) {
  view_->didUpdateToLocation(fix(31.86, 117.28, 10));
  EXPECT_TRUE(view_->userLocationValid());
  const int before = locationPosts_;
  view_->didFailWithError(platform::Error{"LocationError", 0, "unknown", {}});
  EXPECT_FALSE(view_->userLocationValid());
  // Losing the location is announced with the same notification as a new fix, so an observer has
  // to check userLocationValid() rather than assume the position is good.
  EXPECT_EQ(locationPosts_, before + 1);
}

// The view's own location manager replays a recorded track on the hand-driven clock: what the
// view shows after each step of the clock, and every shown position exactly where the datum
// shift puts it (a reference shift fed the same fixes in the same order gives the same noise).
class GVMapViewTrackTest : public GVMapViewLocationTest {
 protected:
  void SetUp() override {
    GVMapViewLocationTest::SetUp();
    if (IsSkipped()) return;
    auto choice = platform::parseLocationSourceChoice(std::string(VURN_SOURCE_DIR) +
                                                      "/tests/fixtures/map/view/start_up_walk.gpx");
    ASSERT_TRUE(choice.ok()) << choice.error().description;
    // The override is static and outlasts the fixture, so TearDown clears it; otherwise later
    // tests would replay this track too.
    platform::LocationManager::setSourceOverride(*choice);
    auto& centre = platform::NotificationCenter::defaultCenter();
    shown_ = centre.addObserver(kGVUserLocationDidChangeNotification, [this](const platform::Notification&) {
      if (const auto& user = view_->userLocation()) {
        // The values are copied because the view updates a single record in place; keeping the
        // pointer would make every entry show the latest fix.
        shownLocations_.push_back({user->mapPoint(), user->horizontalAccuracy(), user->course()});
      }
    });
    // Both shifts start from the same state.
    const uint32_t lon = static_cast<uint32_t>(117.28 * kNationalDatumUnitsPerDegree);
    const uint32_t lat = static_cast<uint32_t>(31.86 * kNationalDatumUnitsPerDegree);
    uint32_t ignored = 0;
    // The leading 0 starts a shift from the given position, where later calls pass 1. Both must
    // start from the same position, or their noise would differ and the exact comparisons in the
    // track test would fail.
    wgs84ToNationalDatum(0, lon, lat, 0, 0, 0, nullptr, nullptr);
    reference_.shift(0, lon, lat, 0, 0, ignored, ignored);
  }
  void TearDown() override {
    platform::LocationManager::setSourceOverride(std::nullopt);
    GVMapViewLocationTest::TearDown();
  }
  // Where the view must show a fix of the track, the reference shift taking its next step.
  _ZGMapPoint expectedPoint(double latitude, double longitude) {
    // Each call moves reference_ on by one step, so call it exactly once for each fix the view
    // shows, in the same order. A fix held back by filtering must not be passed in.
    uint32_t lon = 0, lat = 0;
    reference_.shift(1, static_cast<uint32_t>(longitude * kNationalDatumUnitsPerDegree),
                     static_cast<uint32_t>(latitude * kNationalDatumUnitsPerDegree), 0, 0, lon, lat);
    return CoordinateTransformer::coordinateToClientPoint(
        {lon / kNationalDatumUnitsPerDegree, lat / kNationalDatumUnitsPerDegree});
  }
  void settleCamera() {
    for (int i = 0; i < 90; ++i) GLMapStepAnimations(view_->engine(), engineTime_ += 1.0 / 30);
  }

  NationalDatumShift reference_;
  platform::ObserverToken shown_;
  struct Shown {
    _ZGMapPoint mapPoint;
    double horizontalAccuracy, course;
  };
  std::vector<Shown> shownLocations_;
  // Engine time for settleCamera, separate from clock_. Each call adds three seconds and the next
  // continues from there, so animations always see time going forward.
  double engineTime_ = 1000;
};

TEST_F(GVMapViewTrackTest, FilteringShiftingAndCoursesAlongARecordedTrack) {
  view_->setShowsUserLocation(true);
  platform::RunLoop::main().runUntilIdle();  // the first fix
  const struct {
    const char* name;
    double after;           // seconds of clock time since the first fix
    size_t shown;           // fixes shown so far
    double latitude, longitude;  // of the last one shown
    double accuracy, course;
  } steps[] = {
      {"the first fixes are held back", 0.29, 0, 0, 0, 0, 0},
      {"the best of the first 0.3 s (the later of two at 20 m)", 0.30, 1, 31.8613, 117.283, 20, -1},
      {"a walker's course is not trusted", 1.00, 2, 31.8613, 117.283016, 30, -1},
      {"a driver's is", 2.00, 3, 31.861351, 117.283076, 10, 45},
      {"each fix at once", 3.00, 4, 31.861397, 117.283141, 10, 50},
  };
  // The first fix arrived without the clock moving, so this is the moment the filtering window
  // opened. Each wait is worked out from here: 0.29 s, then 0.01, 0.70, 1.00 and 1.00.
  const double start = clock_->monotonicTime();
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    step(start + s.after - clock_->monotonicTime());
    EXPECT_TRUE(view_->userLocationValid() || s.shown == 0);
    // A fatal check, so that back() below is not reached with an empty or wrong-length list.
    ASSERT_EQ(shownLocations_.size(), s.shown);
    if (s.shown == 0) continue;
    const Shown& last = shownLocations_.back();
    const _ZGMapPoint expected = expectedPoint(s.latitude, s.longitude);
    EXPECT_EQ(last.mapPoint.x, expected.x);
    EXPECT_EQ(last.mapPoint.y, expected.y);
    EXPECT_EQ(last.horizontalAccuracy, s.accuracy);
    EXPECT_EQ(last.course, s.course);
  }
  // The angle holds the compass's 90, not the last course of 50: courses go to the user location
  // and are checked in the loop above.
  EXPECT_EQ(view_->getAngleOfHeading(), 90) << "the walker's compass was used; the driver's course replaced it";
}

TEST_F(GVMapViewTrackTest, TrackingModeChanges) {
  // The user's marker, as the my-location overlay puts it on the map: the engine follows it.
  GLMapAnnotationItem marker;
  view_->addOpenGLOverlay(8, &marker, 1);
  view_->setShowsUserLocation(true);
  step(2.0);  // the walk: the user is located, the compass says 90°
  ASSERT_TRUE(view_->userLocation());
  GLMapWorld& world = *view_->engine();
  // The rows form one sequence and cannot be reordered, since each begins in the mode and camera
  // position left by the one before. An empty `posted` means the action must post nothing. A
  // compass angle of 90 turns the map by -90, which the engine keeps as 270.
  const struct {
    const char* name;
    std::function<void()> act;
    int mode;
    std::optional<std::pair<int64_t, int64_t>> posted;
    float tilt, rotation;  // degrees; the engine keeps rotations in [0, 360)
  } steps[] = {
      {"follow", [&] { view_->setUserTrackingMode(1); }, 1, {{0, 1}}, 0, 0},
      {"follow with heading turns the map against the compass and tilts it",
       [&] { view_->setUserTrackingMode(2); }, 2, {{1, 2}}, 45, 270},
      {"a two-finger swipe up levels the map and keeps following", [&] { view_->handleSwipe(true); }, 1, {{2, 1}},
       0, 0},
      {"a swipe down tilts and keeps the mode", [&] { view_->handleSwipe(false); }, 1, std::nullopt, 45, 0},
      {"heading again", [&] { view_->setUserTrackingMode(2); }, 2, {{1, 2}}, 45, 270},
      {"a tap on the compass", [&] { view_->resetRotateAndSkew(); }, 1, {{2, 1}}, 0, 0},
      {"stop", [&] { view_->stopTrackingLocation(); }, 0, {{1, 0}}, 0, 0},
      {"following switched off", [&] {
         view_->setFollowUserLocationEnabled(false);
         view_->setUserTrackingMode(2);
       }, 0, std::nullopt, 0, 0},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    const size_t posts = modePosts_.size();
    s.act();
    settleCamera();
    EXPECT_EQ(view_->userTrackingMode(), s.mode);
    if (s.posted) {
      ASSERT_EQ(modePosts_.size(), posts + 1);
      EXPECT_EQ(modePosts_.back(), *s.posted);
    } else {
      EXPECT_EQ(modePosts_.size(), posts);
    }
    EXPECT_NEAR(world.tilt(), s.tilt, 0.01);
    EXPECT_NEAR(world.rotation(), s.rotation, 0.01);
  }

  // Following: each new fix of the drive moves the camera onto the user.
  view_->setFollowUserLocationEnabled(true);
  // This works only because following has just been allowed again; the last row switched it off,
  // and the mode change would be refused.
  view_->setUserTrackingMode(1);
  for (int i = 0; i < 2; ++i) {
    // The clock step delivers the next fix, and only then can settleCamera carry the camera to it.
    step(1.0);
    settleCamera();
    const _ZGMapPoint centre = view_->centerCoordinate();
    EXPECT_NEAR(centre.x, view_->userLocation()->mapPoint().x, 4) << i;
    EXPECT_NEAR(centre.y, view_->userLocation()->mapPoint().y, 4) << i;
  }
}

}  // namespace
