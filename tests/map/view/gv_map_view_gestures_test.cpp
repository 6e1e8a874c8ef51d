// Scripted touches on the map view in a window, on the hand-driven clock: the camera each
// gesture leaves, the statistics keys counted and the notifications posted.
#include <gtest/gtest.h>

#include "map/view/gv_map_view.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/ui/screen.hpp"
#include "tests/map/view/tile_test_support.hpp"
#include "tests/platform/ui/ui_test_support.hpp"

namespace {

class GVMapViewGesturesTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    std::string reason;
    if (!platform::GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
    platform::Screen::mainScreen().setScale(2);
    window_ = makeWindow();
    map_ = GVMapView::create({0, 0, 320, 480}, nullptr, tiletest::sampleRoot());
    ASSERT_TRUE(map_);
    window_->addSubview(map_);
    const auto centre = tiletest::sampleCentre();
    map_->setCenterCoordinate(_ZGMapPoint{centre.x, centre.y}, 15, false, true);
    map_->setStatisticsCounter([this](std::string_view key) { keys_.emplace_back(key); });
    auto& center = platform::NotificationCenter::defaultCenter();
    taps_ = center.addObserver(kGVMapViewDidSingleTapNotification, [this](const platform::Notification& n) {
      singleTaps_.push_back(std::any_cast<bool>(n.object));
    });
    presses_ = center.addObserver(kGVMapViewGestureDidBeginWithLongPressNotification,
                                  [this](const platform::Notification& n) {
                                    pressedAt_ = std::any_cast<platform::Point>(n.object);
                                  });
  }
  void TearDown() override {
    map_.reset();
    window_.reset();
    platform::GLContext::clearCurrent();
    UiTest::TearDown();
  }
  // Lets the engine's animations run out.
  void finishAnimations() {
    for (int i = 0; i < 90; ++i) GLMapStepAnimations(map_->engine(), engineTime_ += 1.0 / 60);
  }
  bool counted(const std::string& key) const { return std::find(keys_.begin(), keys_.end(), key) != keys_.end(); }

  std::shared_ptr<platform::Window> window_;
  std::shared_ptr<GVMapView> map_;
  std::vector<std::string> keys_;
  std::vector<bool> singleTaps_;
  std::optional<platform::Point> pressedAt_;
  platform::ObserverToken taps_, presses_;
  double engineTime_ = 100;
};

TEST_F(GVMapViewGesturesTest, PanMovesTheMapUnderTheFingerAndStopsTracking) {
  map_->didUpdateToLocation(platform::Location({31.86, 117.28}, 0, 10, 10, -1, 0, clock_->date()));
  map_->setUserTrackingMode(1);
  const _ZGMapPoint grabbed = map_->devToGeo({100, 200});
  Finger finger(*window_);
  finger.down({100, 200});
  for (int i = 1; i <= 10; ++i) {
    wait(0.1);  // slowly: no glide after the release
    finger.move({100 + 4.0 * i, 200 + 6.0 * i});
  }
  wait(0.1);
  finger.up();
  wait(0.5);
  finishAnimations();
  const platform::Point now = map_->geoToDev(grabbed);
  EXPECT_NEAR(now.x, 140, 1.5);
  EXPECT_NEAR(now.y, 260, 1.5);
  EXPECT_TRUE(counted("I_G_P_M"));
  EXPECT_EQ(map_->userTrackingMode(), 0);
}

TEST_F(GVMapViewGesturesTest, TapsZoomAndReport) {
  const struct {
    const char* name;
    int fingers, taps;
    platform::Point at;
    int levelChange;
    const char* key;
  } cases[] = {
      {"double tap near the centre", 1, 2, {165, 245}, +1, "I_G_DTAP"},
      {"two-finger tap", 2, 1, {160, 240}, -1, "I_G_2TAP"},
  };
  for (const auto& c : cases) {
    const int level = map_->scale();
    for (int t = 0; t < c.taps; ++t) {
      std::vector<std::unique_ptr<Finger>> fingers;
      for (int f = 0; f < c.fingers; ++f) {
        fingers.push_back(std::make_unique<Finger>(*window_, 10 + f));
        fingers.back()->down({c.at.x + 40.0 * f, c.at.y});
      }
      wait(0.05);
      for (auto& f : fingers) f->up();
      wait(0.1);
    }
    wait(0.5);
    finishAnimations();
    EXPECT_EQ(map_->scale(), level + c.levelChange) << c.name;
    EXPECT_TRUE(counted(c.key)) << c.name;
  }

  // A single tap on plain map hits nothing, and says so.
  Finger finger(*window_);
  finger.down({60, 400});
  wait(0.05);
  finger.up();
  wait(0.6);
  ASSERT_EQ(singleTaps_.size(), 1u);
  EXPECT_FALSE(singleTaps_[0]);
}

TEST_F(GVMapViewGesturesTest, LongPressReportsItsPoint) {
  Finger finger(*window_);
  finger.down({80, 120});
  wait(1.0);
  finger.up();
  wait(0.1);
  ASSERT_TRUE(pressedAt_);
  EXPECT_EQ(pressedAt_->x, 80);
  EXPECT_EQ(pressedAt_->y, 120);

  pressedAt_.reset();
  map_->setClickAnnotationEnabled(false);
  finger.down({80, 120});
  wait(1.0);
  finger.up();
  wait(0.1);
  EXPECT_FALSE(pressedAt_) << "taps on content switched off: no long-press notice";
}

}  // namespace
