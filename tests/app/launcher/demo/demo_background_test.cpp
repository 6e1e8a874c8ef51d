// The launcher's application in the background: the map view stops its textures thread and lets
// go of its textures and its framebuffer; back in the foreground it draws again.
#include <gtest/gtest.h>

#include "app/launcher/demo/demo_app_delegate.hpp"
#include "map/engine/gl_map_tile_manager.hpp"
#include "map/engine/gl_map_world.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/screen.hpp"

namespace {

TEST(DemoBackgroundTest, TheMapHibernatesInTheBackgroundAndDrawsAgainOnReturn) {
  std::string reason;
  if (!platform::GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  platform::Application& app = platform::Application::sharedApplication();
  // The application and the main screen are shared by the whole process, so the test resets the
  // application before use and again at the end.
  app.resetForTesting();
  platform::Screen::mainScreen().setBounds({0, 0, 320, 568});
  platform::Screen::mainScreen().setScale(2);
  auto delegate = std::make_shared<DemoAppDelegate>();
  app.setDelegate(delegate);
  ASSERT_TRUE(app.launch());
  GVMapView* map = delegate->homeViewController()->mapView();
  ASSERT_NE(map, nullptr);
  // Counts afresh from the engine at each call, so the same lambda serves before, during and after
  // the background.
  auto tileTextures = [&] {
    int count = 0;
    map->engine()->tiles().forEachTileTexture([&](const auto&) { ++count; });
    return count;
  };
  auto& loop = platform::RunLoop::main();
  // Waiting for a tile texture as well as a frame gives the later count of zero something to fall
  // from.
  loop.runUntil([&] { return map->framesDrawn() > 0 && tileTextures() > 0; }, 60);
  ASSERT_GT(map->framesDrawn(), 0);
  ASSERT_TRUE(map->texturesThreadRunning());

  app.enterBackground();
  // The loop has not run since enterBackground, so the release must be complete when that call
  // returns.
  EXPECT_FALSE(map->texturesThreadRunning());
  EXPECT_EQ(tileTextures(), 0);
  EXPECT_EQ(map->drawableWidth(), 0);
  // Nothing is drawn while in the background.
  const int drawn = map->framesDrawn();
  // Asks for a redraw explicitly; otherwise an unchanged frame count could just mean that nothing
  // wanted drawing.
  map->setNeedsDisplayGL();
  loop.runFor(0.2);
  EXPECT_EQ(map->framesDrawn(), drawn);
  EXPECT_FALSE(map->texturesThreadRunning());

  app.enterForeground();
  loop.runUntil([&] { return map->framesDrawn() > drawn && GLMapRequestVisibleTiles(map->engine()) == 1; }, 60);
  EXPECT_GT(map->framesDrawn(), drawn);
  EXPECT_TRUE(map->texturesThreadRunning());
  EXPECT_GT(tileTextures(), 0);
  // 320 points wide at scale 2 gives 640 pixels.
  EXPECT_EQ(map->drawableWidth(), 640);

  app.terminate();
  app.setDelegate(nullptr);
  app.resetForTesting();
}

}  // namespace
