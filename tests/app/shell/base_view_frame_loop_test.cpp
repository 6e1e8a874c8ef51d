// The main screen's frame loop without a map: starting and stopping, relayouts served by its
// frames, and the street-view hand-over of the drawing resources; with a map, the hand-over stops
// the result dots' timer.
#include <gtest/gtest.h>

#include "platform/gl/gl_context.hpp"
#include "search/poi_dot_overlay.hpp"
#include "tests/app/shell/main_screen_with_map.hpp"
#include "tests/app/shell/main_screen_without_map.hpp"

using namespace platform;

namespace {

class MainScreenFrameLoop : public shelltest::MainScreenWithoutMap {};

TEST_F(MainScreenFrameLoop, StoppingTwiceIsHarmless) {
  ASSERT_TRUE(screen->displayLink()) << "the view's load starts the loop";
  screen->startAnimationTimer();
  ASSERT_TRUE(screen->displayLink());
  EXPECT_TRUE(screen->displayLink()->isValid());
  screen->stopAnimationTimer();
  screen->stopAnimationTimer();
  EXPECT_EQ(screen->displayLink(), nullptr);
}

TEST_F(MainScreenFrameLoop, TheLinkServesRelayoutsOnItsFrames) {
  wait(0.1);
  const int before = screen->layoutPassCount();
  NotificationCenter::defaultCenter().post(GVHandleBaseViewUIUpdateNotification);
  NotificationCenter::defaultCenter().post(GVHandleBaseViewUIUpdateNotification);
  wait(0.1);
  EXPECT_EQ(screen->layoutPassCount(), before + 1);
  screen->stopAnimationTimer();
  NotificationCenter::defaultCenter().post(GVHandleBaseViewUIUpdateNotification);
  wait(0.1);
  EXPECT_EQ(screen->layoutPassCount(), before + 1) << "no frames in the background";
}

TEST_F(MainScreenFrameLoop, AStreetViewOpenedMeanwhileWaitsForTheResourcesToComeBack) {
  screen->closeBaseViewOpenGLResource();
  EXPECT_TRUE(screen->isOpeningOfStreetView());
  int opened = 0;
  screen->setStreetViewPresenterBlock([&] { ++opened; });
  screen->openBaseViewOpenGLResource();
  EXPECT_FALSE(screen->isOpeningOfStreetView());
  EXPECT_EQ(opened, 0) << "submitted to the main queue, not run inside the call";
  wait(0.01);
  EXPECT_EQ(opened, 1);
  // Without a block, only the map comes back.
  screen->closeBaseViewOpenGLResource();
  screen->openBaseViewOpenGLResource();
  wait(0.01);
  EXPECT_EQ(opened, 1);
}

// The dots' timer asks the place server once the map rests; no dot request goes out behind a
// street view that has taken the map's drawing resources.
TEST(MainScreenDotTimer, ReleasingTheDrawingResourcesStopsIt) {
  std::string reason;
  if (!GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  shelltest::MainScreenWithMap main;
  POIDotOverlay* dots = main.dotsWithTimerRunning();
  ASSERT_TRUE(dots && dots->isTimerRunning());
  main.screen->closeBaseViewOpenGLResource();
  EXPECT_FALSE(dots->isTimerRunning());
  main.screen->openBaseViewOpenGLResource();
}

// Hibernating drops an invitation whose acceptance still waits: the application may be gone for
// long, and the link that brought it is answered again when it comes back.
TEST_F(MainScreenFrameLoop, HibernatingDropsAWaitingInvitation) {
  int cancelled = 0;
  BaseViewController::LocationShareHooks hooks;
  hooks.cancelDelayedAccept = [&cancelled] { ++cancelled; };
  BaseViewController::setLocationShareHooks(hooks);
  screen->hibernate(0);
  BaseViewController::setLocationShareHooks({});
  EXPECT_EQ(cancelled, 1);
}

}  // namespace
