// Scripted touches on the map view in a window, on the hand-driven clock: the camera each
// gesture leaves, the statistics keys counted and the notifications posted.
#include <gtest/gtest.h>

#include "map/view/gv_map_view.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/ui/pan_gesture_recognizer.hpp"
#include "platform/ui/pinch_gesture_recognizer.hpp"
#include "platform/ui/rotation_gesture_recognizer.hpp"
#include "platform/ui/tap_gesture_recognizer.hpp"
#include "platform/ui/screen.hpp"
#include "tests/map/view/find_map_label.hpp"
#include "tests/map/view/tile_test_support.hpp"
#include "tests/support/eventually.hpp"
#include "tests/platform/ui/ui_test_support.hpp"

namespace {

// Two clocks are at work: wait() moves the hand-driven one that recognizers and timers use, while
// finishAnimations() steps the engine on engineTime_. A test that looks at the camera after a
// gesture usually has to move both.
class GVMapViewGesturesTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    std::string reason;
    // A skip here leaves map_ and window_ null, and TearDown still runs, so it must cope with both
    // being empty.
    if (!platform::GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
    platform::Screen::mainScreen().setScale(2);
    window_ = makeWindow();
    map_ = GVMapView::create({0, 0, 320, 480}, nullptr, tiletest::sampleRoot());
    ASSERT_TRUE(map_);
    window_->addSubview(map_);
    const auto centre = tiletest::sampleCentre();
    map_->setCenterCoordinate(_ZGMapPoint{centre.x, centre.y}, 15, false, true);
    // Keys are kept in the order they were counted, repeats included, until a test clears them.
    map_->setStatisticsCounter([this](std::string_view key) { keys_.emplace_back(key); });
    auto& center = platform::NotificationCenter::defaultCenter();
    // The notification's object is a bool that says whether the tap hit something on the map;
    // any_cast throws if it ever holds another type.
    taps_ = center.addObserver(kGVMapViewDidSingleTapNotification, [this](const platform::Notification& n) {
      singleTaps_.push_back(std::any_cast<bool>(n.object));
    });
    presses_ = center.addObserver(kGVMapViewGestureDidBeginWithLongPressNotification,
                                  [this](const platform::Notification& n) {
                                    pressedAt_ = std::any_cast<platform::Point>(n.object);
                                  });
  }
  void TearDown() override {
    // The window still holds the map as a subview, so the view can go only with window_ on the
    // next line; the GL context is cleared after both.
    map_.reset();
    window_.reset();
    platform::GLContext::clearCurrent();
    UiTest::TearDown();
  }
  // Lets the engine's animations run out.
  void finishAnimations() {
    // 90 steps of a sixtieth make 1.5 seconds of engine time. The time is a member, so a later
    // call goes on from where the last one stopped and never runs backwards.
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
  // Tracking is switched on with a fix at hand so that the last check can see the pan set it back
  // to 0.
  map_->didUpdateToLocation(platform::Location({31.86, 117.28}, 0, 10, 10, -1, 0, clock_->date()));
  map_->setUserTrackingMode(1);
  // The map point under the finger before the touch. The finger travels 40 points right and 60
  // down, so this point must end at (140, 260), within 1.5 points.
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
    // Read afresh for each case because the cases share one map: the double tap takes it from
    // level 15 to 16, and the two-finger tap back to 15.
    const int level = map_->scale();
    for (int t = 0; t < c.taps; ++t) {
      std::vector<std::unique_ptr<Finger>> fingers;
      for (int f = 0; f < c.fingers; ++f) {
        fingers.push_back(std::make_unique<Finger>(*window_, 10 + f));
        // A second finger lands 40 points to the right of the first, under its own identifier.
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
  // Long enough for the double-tap recognizers to give up waiting for a second tap, which is when
  // the single tap is let through.
  wait(0.6);
  // The list was not cleared after the cases above, so a size of one also shows that neither of
  // them was reported as a single tap.
  ASSERT_EQ(singleTaps_.size(), 1u);
  EXPECT_FALSE(singleTaps_[0]);
}

// During guidance each gesture is counted under its navigation key as well or instead.
TEST_F(GVMapViewGesturesTest, GesturesCountTheirNavigationKeysWhileNavigating) {
  // Puts down one finger for each start point, moves them together along straight lines and lifts
  // them. At step 5 of 10 a finger going from x 100 to 140 is at 120; with 0 steps nothing moves
  // and the touch is a tap.
  const auto fingers = [this](std::vector<platform::Point> from, std::vector<platform::Point> to, int steps) {
    std::vector<std::unique_ptr<Finger>> down;
    for (size_t f = 0; f < from.size(); ++f) {
      down.push_back(std::make_unique<Finger>(*window_, 20 + f));
      down.back()->down(from[f]);
    }
    for (int i = 1; i <= steps; ++i) {
      wait(0.05);
      for (size_t f = 0; f < from.size(); ++f) {
        const double k = static_cast<double>(i) / steps;
        down[f]->move({from[f].x + (to[f].x - from[f].x) * k, from[f].y + (to[f].y - from[f].y) * k});
      }
    }
    wait(0.05);
    for (auto& f : down) f->up();
    wait(0.6);
  };
  const std::function<void()> pan = [&] { fingers({{100, 200}}, {{140, 260}}, 10); };
  const std::function<void()> doubleTap = [&] {
    Finger finger(*window_);
    for (int t = 0; t < 2; ++t) {
      finger.down({165, 245});
      wait(0.05);
      finger.up();
      wait(0.1);
    }
    wait(0.5);
  };
  const std::function<void()> twoFingerTap = [&] { fingers({{140, 240}, {180, 240}}, {{140, 240}, {180, 240}}, 0); };
  // The fingers go from 20 points apart to 200, well beyond what could pass for a two-finger tap.
  const std::function<void()> pinch = [&] { fingers({{150, 240}, {170, 240}}, {{60, 240}, {260, 240}}, 10); };
  // The swipes call the map's handler directly instead of scripting touches, so they check the
  // counting and not the recognition.
  const std::function<void()> swipeUp = [this] { map_->handleSwipe(true); };
  const std::function<void()> swipeDown = [this] { map_->handleSwipe(false); };
  const struct {
    const char* name;
    // A reference, so the functions named above must outlive the table.
    const std::function<void()>& gesture;
    std::vector<std::string> keys, navigatingKeys;
    // Keys that guidance replaces: counting one of these while navigating means the gesture was
    // recorded under both names.
    std::vector<std::string> notWhileNavigating;
  } cases[] = {
      {"pan", pan, {"I_G_P_M"}, {"I_G_P_M", "I_N_G_PAN"}, {}},
      {"double tap", doubleTap, {"I_G_DTAP"}, {"I_N_G_D_TAP"}, {"I_G_DTAP"}},
      {"two-finger tap", twoFingerTap, {"I_G_2TAP"}, {"I_N_G_T_S_TAP"}, {"I_G_2TAP"}},
      // In or out by the level it ends at; either way under the navigation keys while navigating.
      {"pinch", pinch, {}, {"I_N_G_PINCH"}, {"I_G_P_I", "I_G_P_O"}},
      {"swipe up", swipeUp, {"I_G_2SWP_U"}, {"I_G_2SWP_U", "I_N_G_S_UP"}, {}},
      {"swipe down", swipeDown, {"I_G_2SWP_D"}, {"I_G_2SWP_D", "I_N_G_S_DOWN"}, {}},
  };
  for (bool navigating : {false, true}) {
    map_->setNavigating(navigating);
    for (const auto& c : cases) {
      // Cleared before each gesture, so that a key left by the case before can neither satisfy nor
      // break the checks.
      keys_.clear();
      c.gesture();
      finishAnimations();
      for (const std::string& key : navigating ? c.navigatingKeys : c.keys) {
        EXPECT_TRUE(counted(key)) << c.name << (navigating ? " navigating: " : ": ") << key << " of " << testing::PrintToString(keys_);
      }
      for (const std::string& key : keys_) {
        if (!navigating) {
          // rfind with position 0 matches only at the start, so this refuses any key that begins
          // with the navigation prefix outside guidance.
          EXPECT_NE(key.rfind("I_N_", 0), 0u) << c.name << ": " << key;
        } else {
          EXPECT_EQ(std::count(c.notWhileNavigating.begin(), c.notWhileNavigating.end(), key), 0)
              << c.name << " navigating: " << key;
        }
      }
    }
  }
  map_->setNavigating(false);
}

// A tapped map label reaches the main screen with its text and its map point under "coordinate".
TEST_F(GVMapViewGesturesTest, ATappedLabelIsReportedWithItsNameAndMapPoint) {
  std::optional<platform::Value> clicked;
  auto token = platform::NotificationCenter::defaultCenter().addObserver(
      kGVMapViewTextAnnotationDidClickNotification, [&](const platform::Notification& n) {
        // The pointer form of any_cast gives null for another type, so such an object leaves
        // clicked empty and the test fails at its assertion instead of throwing.
        if (const auto* v = std::any_cast<platform::Value>(&n.object)) clicked = *v;
      });
  map_->layoutSubviews();
  std::optional<std::pair<platform::Point, std::string>> label;
  // Drawing time starts at the hand-driven clock and moves on by a sixtieth with each try, while
  // that clock itself is not moved here.
  double t = now();
  // The labels are placed once the textures thread has made them: draw until one is there.
  ASSERT_TRUE(testsupport::eventually(
      [&] {
        map_->animationLoop(t += 1.0 / 60, true);
        // Searches x from 40 to 280 and y from 60 to 420, away from the view's edges, and keeps
        // the found point and text for the tap below.
        return (label = maplabel::findLabel(*map_, {40, 60, 240, 360})).has_value();
      },
      std::chrono::seconds(30)))
      << "no label on the map";
  _GLMapTappedElement element{};
  // findLabel gives back only the screen point and the text, so the same point is hit again for
  // the element's map point. This comes before the tap, while the map is as it was searched.
  GLMapHitTest(map_->engine(), static_cast<float>(label->first.x), static_cast<float>(label->first.y), &element);
  Finger finger(*window_);
  // The found point is in the map's own coordinates, while the finger touches the window.
  finger.down(map_->convertPointToView(label->first, nullptr));
  wait(0.05);
  finger.up();
  wait(0.6);
  ASSERT_TRUE(clicked);
  EXPECT_EQ((*clicked)["name"].asString(), label->second);
  EXPECT_EQ((*clicked)["coordinate"]["x"].asDouble(), static_cast<double>(element.x));
  EXPECT_EQ((*clicked)["coordinate"]["y"].asDouble(), static_cast<double>(element.y));
  ASSERT_EQ(singleTaps_.size(), 1u);
  // The same tap is also reported as a single tap, this time with true because it hit a label.
  EXPECT_TRUE(singleTaps_[0]);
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

  // Emptied so that the second press, at the same point, can only be noticed by a new
  // notification.
  pressedAt_.reset();
  map_->setClickAnnotationEnabled(false);
  finger.down({80, 120});
  wait(1.0);
  finger.up();
  wait(0.1);
  EXPECT_FALSE(pressedAt_) << "taps on content switched off: no long-press notice";
}

TEST_F(GVMapViewGesturesTest, AFlingGlidesOnUntilAFingerTouchesTheMap) {
  // Counts the calls about the zoom buttons. It lives on the test's stack, so the delegate is set
  // back to null before the test ends, since the map lives on until TearDown.
  struct ZoomButtons : GVMapViewDelegate {
    int shown = 0, hidden = 0;
    void showZoomButton() override { ++shown; }
    void hideZoomButtonAfterDelay() override { ++hidden; }
  } buttons;
  map_->setDelegate(&buttons);
  int hidePopSetting = 0;
  auto token = platform::NotificationCenter::defaultCenter().addObserver(
      kGVHidePopSettingViewNotification, [&](const platform::Notification&) { ++hidePopSetting; });
  Finger finger(*window_);
  const _ZGMapPoint touched = map_->centerCoordinate();
  finger.down({100, 300});
  for (int i = 1; i <= 6; ++i) {
    wait(1.0 / 60);
    finger.move({100, 300 - 15.0 * i});  // 900 points a second
  }
  finger.up();
  settle();
  EXPECT_EQ(buttons.hidden, 1);
  EXPECT_GE(buttons.shown, 1) << "on touching (the pan has the moves)";
  EXPECT_EQ(hidePopSetting, 1);
  const _ZGMapPoint released = map_->centerCoordinate();
  // Six engine steps, a tenth of a second, with no finger down: movement seen here can come only
  // from the glide.
  for (int i = 0; i < 6; ++i) GLMapStepAnimations(map_->engine(), engineTime_ += 1.0 / 60);
  const _ZGMapPoint gliding = map_->centerCoordinate();
  EXPECT_NE(gliding.y, released.y) << "the map glides on after the release";
  // On the way the finger went: the glide moves the centre as the pan itself did.
  ASSERT_NE(released.y, touched.y);
  // Compares directions, not signs, so it holds whichever way y grows on the map: if the pan
  // raised the centre's y, the glide must raise it further.
  EXPECT_EQ(gliding.y > released.y, released.y > touched.y) << "the glide goes the way of the finger " << touched.y << " " << released.y << " " << gliding.y;
  finger.down({200, 200});
  // Another 1.5 seconds of engine time with the finger held down. The centre must stay exactly
  // where it was, so a glide that merely slowed would fail.
  finishAnimations();
  const _ZGMapPoint stopped = map_->centerCoordinate();
  EXPECT_EQ(stopped.x, gliding.x);
  EXPECT_EQ(stopped.y, gliding.y) << "a touch stops it where it is";
  finger.up();
  settle();
  map_->setDelegate(nullptr);
}

TEST_F(GVMapViewGesturesTest, DoubleTapAndDragZoomsAboutTheCentre) {
  const struct {
    const char* name;
    double drag;        // points the second finger goes down (negative: up)
    double holdBefore;  // seconds the second finger stays still first
    int fingers;        // on the second tap
    // The drag rows follow 2 to the power of minus drag over 80: 80 points down halve the scale,
    // 80 up double it, and 40 down give 0.7071. The plain double tap also doubles it, but through
    // the other gesture.
    float scaleFactor;  // of the map's scale when it ends
    bool dragCounted;
    const char* otherKey;  // the gesture that had the touches instead, if any
    size_t singleTaps;     // the first tap stays a single tap when the second is not a tap
  } cases[] = {
      {"drag down 80 points", 80, 0, 1, 0.5f, true, nullptr, 0},
      {"drag up 80 points", -80, 0, 1, 2.0f, true, nullptr, 0},
      {"drag down 40 points", 40, 0, 1, 0.70710677f, true, nullptr, 0},
      {"held, then lifted", 0, 0.6, 1, 1.0f, true, nullptr, 0},
      {"plain double tap", 0, 0, 1, 2.0f, false, "I_G_DTAP", 0},
      {"two fingers on the second tap", 0, 0, 2, 1.0f, false, nullptr, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Back to level 14 at the sample centre for each case, so that the zoom of one does not carry
    // over into the factor expected of the next.
    map_->setCenterCoordinate(_ZGMapPoint{tiletest::sampleCentre().x, tiletest::sampleCentre().y}, 14, false, true);
    finishAnimations();
    keys_.clear();
    singleTaps_.clear();
    const float before = map_->getScale();
    const _ZGMapPoint centre = map_->centerCoordinate();
    Finger first(*window_, 1), second(*window_, 2), third(*window_, 3);
    first.down({100, 300});
    wait(0.05);
    first.up();
    // The gap between the taps stays below the quarter second after which the recognizer stops
    // waiting for a second one.
    wait(0.1);
    second.down({100, 300});
    if (c.fingers == 2) third.down({160, 300});
    // The hold of 0.6 seconds turns a second tap without movement into a drag of zero length,
    // counted but with factor 1; 0.02 seconds leaves it a plain tap.
    wait(c.holdBefore > 0 ? c.holdBefore : 0.02);
    // Ten even moves, 8 points each for a drag of 80, ending exactly on the full distance. A drag
    // of 0 skips the loop, so the finger never moves.
    for (int i = 1; i <= 10 && c.drag != 0; ++i) {
      second.move({100, 300 + c.drag * i / 10});
      wait(1.0 / 60);
    }
    second.up();
    if (c.fingers == 2) third.up();
    // Gives the single tap time to be reported, which the case with two fingers on the second tap
    // expects once and the others not at all.
    wait(0.6);
    finishAnimations();
    EXPECT_FLOAT_EQ(map_->getScale(), before * c.scaleFactor);
    EXPECT_EQ(counted("I_G_DOU_TAP_PAN"), c.dragCounted);
    if (c.otherKey) {
      EXPECT_TRUE(counted(c.otherKey));
    }
    EXPECT_EQ(singleTaps_.size(), c.singleTaps);
    if (c.dragCounted) {
      EXPECT_FALSE(counted("I_G_DTAP")) << "the drag is not also a double tap";
      const _ZGMapPoint after = map_->centerCoordinate();
      EXPECT_NEAR(after.x, centre.x, 1) << "about the view's centre, not the finger";
      EXPECT_NEAR(after.y, centre.y, 1);
    }
  }
}

// Tries the recognizer alone on a plain view, with no map and no GL context, beside a single-tap
// recognizer that depends on its failing.
TEST(GVDoubleTapPanGestureRecognizer, FailsOnAMovingFirstTapAndLetsASingleTapThrough) {
  const struct {
    const char* name;
    bool move;
    double liftedFor;  // seconds after the first tap lifted
    // Possible in each case, since a recognizer that failed has gone back to it by the time of the
    // check. The tap count and the single taps are what tell the cases apart.
    platform::GestureRecognizerState state;
  } cases[] = {
      {"a single tap fails it after a quarter second", false, 0.3, platform::GestureRecognizerStatePossible},
      {"still waiting for a second tap", false, 0.2, platform::GestureRecognizerStatePossible},
      {"a moving first finger fails it at once", true, 0, platform::GestureRecognizerStatePossible},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto clock = std::make_shared<platform::ManualClock>();
    // Each case gets its own clock, installed before the window and the recognizers exist, so that
    // their timers run on it from the start.
    platform::Clock::setCurrent(clock);
    auto window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 480));
    window->makeKeyAndVisible();
    auto area = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 480));
    window->addSubview(area);
    std::vector<platform::GestureRecognizerState> states;
    int calls = 0;
    auto recognizer = std::make_shared<GVDoubleTapPanGestureRecognizer>(
        area.get(), [&](GVDoubleTapPanGestureRecognizer*) { ++calls; });
    area->addGestureRecognizer(recognizer);
    auto single = std::make_shared<platform::TapGestureRecognizer>();
    int singleTaps = 0;
    single->addTarget(&singleTaps, [&](platform::GestureRecognizer& r) {
      // Only the ended state is a recognised tap; counting other state changes would make one tap
      // look like several.
      if (r.state() == platform::GestureRecognizerStateEnded) ++singleTaps;
    });
    // Holds the single tap back until the other recognizer fails. After 0.2 seconds it is still
    // waiting and nothing is reported; after 0.3 it has failed and the tap comes through.
    single->requireGestureRecognizerToFail(recognizer);
    area->addGestureRecognizer(single);
    Finger finger(*window);
    finger.down({50, 50});
    // A move of 40 points is too far for a tap. The count is checked before the run loop turns, so
    // the failure has to come from the move itself and not from a timer.
    if (c.move) finger.move({50, 90});
    if (c.move) {
      EXPECT_EQ(recognizer->tapCount(), 0);
    }
    platform::RunLoop::main().runFor(0.05);
    finger.up();
    platform::RunLoop::main().runFor(c.liftedFor);
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(recognizer->state(), c.state);
    // Lifted for 0.3 seconds gives 0 taps, lifted for 0.2 leaves the first tap remembered as 1,
    // and the moving finger gives 0 whatever the time.
    EXPECT_EQ(recognizer->tapCount(), c.move || c.liftedFor > 0.25 ? 0 : 1);
    // The moved finger gives no single tap either, although the recognizer it waits for has
    // failed.
    EXPECT_EQ(singleTaps, !c.move && c.liftedFor > 0.25 ? 1 : 0);
    // No case goes on to a second tap, so the recognizer's callback must stay silent.
    EXPECT_EQ(calls, 0);
    area->removeFromSuperview();
    window.reset();
    // Runs what is still queued while this case's clock is installed, so that nothing is left over
    // for the next case when the clock is taken away.
    platform::RunLoop::main().runUntilIdle();
    platform::Clock::setCurrent(nullptr);
  }
}

}  // namespace
