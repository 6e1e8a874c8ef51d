// The offline manager's access to the map through the default map view, on a real OpenGL ES
// context (llvmpipe) over the sample city.
#include "offline/map_view_engine_access.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "core/coordinate_transformer.hpp"
#include "map/view/gv_map_view.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/ui/screen.hpp"

namespace {

// The path comes from the source tree, so the test finds the sample city from any working
// directory.
std::string sampleRoot() { return std::string(VURN_SOURCE_DIR) + "/resources/map/"; }

TEST(MapViewEngineAccessTest, WithoutAMapViewNothingHappens) {
  // A precondition for the rest: with a default map view alive the calls below would reach its
  // engine.
  ASSERT_EQ(GVMapView::defaultMapView(), nullptr);
  MapViewEngineAccess access;
  access.lockEngine();
  access.unlockEngine();
  access.clearCache();
  EXPECT_FALSE(access.currentCity());
}

TEST(MapViewEngineAccessTest, HoldsTheEngineLockAndReadsTheCityFromAnyThread) {
  std::string reason;
  if (!platform::GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  platform::Screen::mainScreen().setScale(2);
  auto view = GVMapView::create({0, 0, 320, 568}, nullptr, sampleRoot());
  ASSERT_TRUE(view);
  view->setCenterCoordinate(CoordinateTransformer::coordinateToClientPoint({117.27, 31.86}), 15, false, true);
  view->layoutSubviews();
  MapViewEngineAccess access;

  // While the installer holds the lock no tile is rendered, so the warm-up gate never opens.
  access.lockEngine();
  view->setFirstDrawing(true);
  // The same time goes into every call of the loop, so frames depend on tiles arriving and not on
  // the clock moving on.
  const double t = platform::Clock::current()->monotonicTime();
  // Forty rounds of 5 ms give the tiles at least 200 ms to appear, should the lock fail to hold
  // them back.
  for (int i = 0; i < 40; ++i) {
    view->animationLoop(t, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(view->framesDrawn(), 0);
  access.unlockEngine();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Stops at the first frame drawn, which is why the count below is exactly 1; the 60 seconds are
  // just a limit.
  while (view->framesDrawn() == 0 && std::chrono::steady_clock::now() < end) {
    view->animationLoop(t, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(view->framesDrawn(), 1) << "released, the tiles come and the frame is drawn";

  std::optional<std::string> city;
  std::atomic<bool> done{false};
  std::thread background([&] {
    city = access.currentCity();
    done = true;
  });
  // The main run loop keeps turning while the thread works; a bare join would hang if the call
  // needed the main thread.
  platform::RunLoop::main().runUntil([&] { return done.load(); }, 10);
  background.join();
  ASSERT_TRUE(city);
  EXPECT_EQ(*city, view->currentCity());
  // The view goes before its context is cleared.
  view.reset();
  platform::GLContext::clearCurrent();
}

}  // namespace
