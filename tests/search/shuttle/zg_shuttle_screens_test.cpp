// The company screen's look: its view is tiled with the shared background pattern behind the clear
// table.
#include <gtest/gtest.h>

#include "platform/graphics/image.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/renderer.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "search/shuttle/zg_shuttle_screens.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

TEST(ShuttleScreens, TheCompanyScreenIsTiledWithThePattern) {
  testsupport::TemporarySandbox sandbox;
  platform::UserDefaults::resetStandardForTesting();
  ZGShuttleEnvironment environment;
  environment.addOverlay = [](const std::shared_ptr<ZGShuttleOverlay>&) { return true; };
  auto screen = std::make_shared<ZGShuttleViewController>(ZGShuttleMgr::create(std::move(environment)));
  const auto picture = platform::Renderer::snapshot(*screen->view(), 1, true);
  const auto tile = platform::imageNamedIfPresent("common_bg.png");
  ASSERT_TRUE(picture && tile);
  // Below the title bar, away from any row: every pixel is the tile's pixel at that place (the tile
  // may be the 2x picture: its pixels are read at its own scale).
  const int width = int(tile->size().width), height = int(tile->size().height);
  const double scale = tile->scale();
  for (const int y : {300, 301, 305, 309, 317}) {
    for (const int x : {0, 3, 8, 12, 100}) {
      EXPECT_EQ(picture->pixelAt(x, y), tile->pixelAt(int((x % width) * scale), int((y % height) * scale))) << x << "," << y;
    }
  }
  platform::UserDefaults::resetStandardForTesting();
}

}  // namespace
