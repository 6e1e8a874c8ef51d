// The map view's user location on the hand-driven clock: fix filtering, the datum shift, the
// heading and the tracking modes. Fixes are handed to the view as its location manager would.
#include <gtest/gtest.h>

#include "core/coordinate_transformer.hpp"
#include "core/national_datum.hpp"
#include "map/view/gv_map_view.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/ui/screen.hpp"
#include "tests/map/view/tile_test_support.hpp"

namespace {

class GVMapViewLocationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    if (!platform::GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
    platform::Screen::mainScreen().setScale(2);
    clock_ = std::make_shared<platform::ManualClock>();
    platform::Clock::setCurrent(clock_);
    view_ = GVMapView::create({0, 0, 320, 568}, nullptr, tiletest::sampleRoot());
    ASSERT_TRUE(view_);
    auto& centre = platform::NotificationCenter::defaultCenter();
    changed_ = centre.addObserver(kGVUserLocationDidChangeNotification,
                                  [this](const platform::Notification&) { ++locationPosts_; });
    modes_ = centre.addObserver(kGVUserTrackingModeDidChangeNotification, [this](const platform::Notification& n) {
      const auto& info = std::any_cast<const platform::Value&>(n.object);
      modePosts_.emplace_back(info["oldUserTrackingMode"].asInt(), info["newUserTrackingMode"].asInt());
    });
  }
  void TearDown() override {
    view_.reset();
    platform::Clock::setCurrent(nullptr);
    platform::GLContext::clearCurrent();
  }

  // A fix `age` seconds old at the clock's now.
  platform::Location fix(double latitude, double longitude, double accuracy, double speed = 0, double course = 90,
                         double age = 0) {
    return platform::Location({latitude, longitude}, 30, accuracy, 10, course, speed,
                              clock_->date().addingTimeInterval(-age));
  }
  // Starts locating without letting the real sources deliver: fixes come from the test.
  void startFiltering() {
    view_->startLocation();
    view_->locationManager().stopUpdatingLocation();
  }
  // Where the shift into the map datum puts a position (up to the shift's own noise).
  static _ZGMapPoint shiftedPoint(double latitude, double longitude) {
    uint32_t lon = 0, lat = 0;
    wgs84ToNationalDatum(1, static_cast<uint32_t>(longitude * kNationalDatumUnitsPerDegree),
                         static_cast<uint32_t>(latitude * kNationalDatumUnitsPerDegree), 0, 0, 0, &lon, &lat);
    return CoordinateTransformer::coordinateToClientPoint(
        {lon / kNationalDatumUnitsPerDegree, lat / kNationalDatumUnitsPerDegree});
  }
  void step(double seconds) { platform::RunLoop::main().runFor(seconds); }

  std::shared_ptr<platform::ManualClock> clock_;
  std::shared_ptr<GVMapView> view_;
  platform::ObserverToken changed_, modes_;
  int locationPosts_ = 0;
  std::vector<std::pair<int64_t, int64_t>> modePosts_;
};

TEST_F(GVMapViewLocationTest, StartUpFilteringShowsTheBestOfTheFirstFixesOnce) {
  startFiltering();
  const struct {
    double latitude, accuracy;
  } fixes[] = {{31.861, 80}, {31.862, 20}, {31.863, 40}, {31.864, 20}};  // ties go to the later fix
  for (const auto& f : fixes) {
    view_->didUpdateToLocation(fix(f.latitude, 117.28, f.accuracy));
    step(0.05);
  }
  EXPECT_EQ(locationPosts_, 0) << "nothing is shown while filtering";
  step(0.2);
  ASSERT_EQ(locationPosts_, 1);
  ASSERT_TRUE(view_->userLocation());
  EXPECT_EQ(view_->userLocation()->horizontalAccuracy(), 20);
  const _ZGMapPoint shown = view_->userLocation()->mapPoint();
  EXPECT_LT(std::abs(shown.y - shiftedPoint(31.864, 117.28).y), std::abs(shown.y - shiftedPoint(31.862, 117.28).y))
      << "the later of the two best fixes";
  EXPECT_TRUE(view_->userLocationValid());

  // After filtering each fix is shown at once.
  view_->didUpdateToLocation(fix(31.87, 117.28, 200));
  EXPECT_EQ(locationPosts_, 2);
}

TEST_F(GVMapViewLocationTest, StaleAndUnknownFixesAreIgnored) {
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
  const _ZGMapPoint shown = view_->userLocation()->mapPoint();
  const _ZGMapPoint expected = shiftedPoint(31.86, 117.28);
  // The shift carries a little noise of its own from call to call (a few metres).
  EXPECT_NEAR(shown.x, expected.x, 100);
  EXPECT_NEAR(shown.y, expected.y, 100);
  const _ZGMapPoint unshifted = CoordinateTransformer::coordinateToClientPoint({117.28, 31.86});
  EXPECT_GT(std::abs(shown.x - unshifted.x) + std::abs(shown.y - unshifted.y), 1000) << "shifted by hundreds of metres";

  // One record for the whole run: later fixes update it, and its place content follows.
  const std::shared_ptr<GVUserLocation> record = view_->userLocation();
  view_->didUpdateToLocation(fix(31.87, 117.29, 10));
  EXPECT_EQ(view_->userLocation(), record);
  EXPECT_EQ(record->content()["pointx"].asInt(), CoordinateTransformer::clientToServerX(record->mapPoint().x));
  EXPECT_EQ(record->content()["pointy"].asInt(), CoordinateTransformer::clientToServerY(record->mapPoint().y));
  EXPECT_EQ(record->name(), "我的位置");
  EXPECT_EQ(record->category(), "我的位置");
}

TEST_F(GVMapViewLocationTest, SlowFixesDropTheirCourseAndTheCompassIsUsed) {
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
    view_->handleHeadingDirection(0);
    view_->didUpdateHeading(heading);
    EXPECT_EQ(view_->getAngleOfHeading(), c.compassUsed ? 33 : 0) << c.speed;
  }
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

  const struct {
    int mode;
    float rotation, skew;
  } steps[] = {{1, 0, 0}, {2, -30, 45}, {0, -30, 45}};
  double t = clock_->monotonicTime();
  for (const auto& s : steps) {
    const int old = view_->userTrackingMode();
    view_->setUserTrackingMode(s.mode);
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

TEST_F(GVMapViewLocationTest, FailingToLocateInvalidatesTheLocation) {
  view_->didUpdateToLocation(fix(31.86, 117.28, 10));
  EXPECT_TRUE(view_->userLocationValid());
  const int before = locationPosts_;
  view_->didFailWithError(platform::Error{"LocationError", 0, "unknown", {}});
  EXPECT_FALSE(view_->userLocationValid());
  EXPECT_EQ(locationPosts_, before + 1);
}

}  // namespace
