// The demonstration screen shows the real map view over the sample city, driven by the screen's
// display link, on a real OpenGL ES context (llvmpipe).
#include <gtest/gtest.h>

#include "app/launcher/demo/demo_home_view_controller.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/screen.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

TEST(DemoHomeMapTest, ShowsTheMapAtTheFixedPositionAndDrawsFromTheDisplayLink) {
  std::string reason;
  if (!platform::GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  platform::Screen::mainScreen().setScale(2);
  // A fresh installation: its first fix centres the map at level 16.
  testsupport::TemporarySandbox sandbox;
  platform::UserDefaults::resetStandardForTesting();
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
  platform::RunLoop::main().runUntil([&] { return home->statusLabel()->text().find("Level 16") != std::string::npos; }, 5);
  EXPECT_NE(home->statusLabel()->text().find("Level 16"), std::string::npos) << home->statusLabel()->text();

  // The scale bar sits at the map's bottom left and names the distance of level 15.
  GVScaleView* bar = map->scaleView();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->superview(), map);
  EXPECT_EQ(bar->frame().maxY(), map->bounds().height() - 4);
  EXPECT_EQ(bar->labelScale(), "50米");
  EXPECT_GT(bar->width(), 20);

  // The locate button: valid with the fix; each tap steps the tracking mode and its image.
  GVLocationButton* button = home->locationButton();
  ASSERT_NE(button, nullptr);
  platform::RunLoop::main().runFor(0.6);
  EXPECT_TRUE(button->locationValid());
  EXPECT_FALSE(button->indicatorView().isAnimating());
  for (int mode : {1, 2, 0}) {
    button->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    platform::RunLoop::main().runFor(0.6);
    EXPECT_EQ(map->userTrackingMode(), mode);
    EXPECT_EQ(button->foregroundImageView().image(),
              platform::imageNamed(DemoHomeViewController::locationButtonImageName(mode)));
  }

  // Covered by another screen, the map draws nothing.
  home->viewDidDisappear(false);
  const int drawn = map->framesDrawn();
  map->setNeedsDisplayGL();
  platform::RunLoop::main().runFor(0.1);
  EXPECT_EQ(map->framesDrawn(), drawn);
  home->stopDisplayLink();
  platform::UserDefaults::resetStandardForTesting();
}

}  // namespace
