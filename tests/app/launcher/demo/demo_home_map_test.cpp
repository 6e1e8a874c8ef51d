// The demonstration screen shows the real map view over the sample city, driven by the screen's
// display link, on a real OpenGL ES context (llvmpipe).
#include <gtest/gtest.h>

#include "app/launcher/demo/demo_home_view_controller.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/ui/screen.hpp"

namespace {

TEST(DemoHomeMapTest, ShowsTheMapAtTheFixedPositionAndDrawsFromTheDisplayLink) {
  std::string reason;
  if (!platform::GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  platform::Screen::mainScreen().setScale(2);
  auto home = std::make_shared<DemoHomeViewController>(std::string(VURN_SOURCE_DIR) + "/resources/map/");
  home->view()->setFrame({0, 0, 320, 548});
  home->view()->layoutIfNeeded();
  GVMapView* map = home->mapView();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(GVMapView::defaultMapView(), map);
  EXPECT_EQ(map->scale(), DemoHomeViewController::kLevel);
  EXPECT_FALSE(map->currentCity().empty()) << "the fixed position lies in the sample city";
  EXPECT_TRUE(map->showTraffic());

  home->viewWillAppear(false);
  platform::RunLoop::main().runUntil(
      [&] { return map->framesDrawn() > 0 && GLMapRequestVisibleTiles(map->engine()) == 1; }, 60);
  EXPECT_GT(map->framesDrawn(), 0);
  platform::RunLoop::main().runUntil([&] { return map->userLocationValid(); }, 10);
  EXPECT_TRUE(map->userLocationValid()) << "located at the fixed position";
  EXPECT_TRUE(map->texturesThreadRunning());
  EXPECT_NE(home->statusLabel()->text().find("Level 15"), std::string::npos) << home->statusLabel()->text();

  // Covered by another screen, the map draws nothing.
  home->viewDidDisappear(false);
  const int drawn = map->framesDrawn();
  map->setNeedsDisplayGL();
  platform::RunLoop::main().runFor(0.1);
  EXPECT_EQ(map->framesDrawn(), drawn);
  home->stopDisplayLink();
}

}  // namespace
