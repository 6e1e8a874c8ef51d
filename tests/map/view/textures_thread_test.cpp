/*
 * Drives one tile manager from a main loop and a textures thread while downloads deliver the
 * missing blocks. The main loop polls for tiles, labels and buildings until tiles and labels are
 * ready in the same round, or a minute has passed. The manager is then hibernated, the thread
 * stopped and joined, and the download counts are checked.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/map/view/tile_test_support.hpp"
#include "tests/platform/gl/gl_test_support.hpp"

namespace {

using namespace tiletest;

class TexturesThreadTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::GLContext::clearCurrent(); }
};

// The three sides at once, as the map view runs them: the main thread asks for tiles, labels and
// buildings; the textures thread renders in its own context of the same share group; blocks
// arrive on the download threads. Run under ThreadSanitizer to check the locking.
TEST_F(TexturesThreadTest, MainTexturesAndDownloadThreadsShareTheManager) {
  VURN_REQUIRE_GL_CONTEXT(context);
  std::string error;
  auto texturesContext = platform::GLContext::createSharing(*context, &error);
  ASSERT_TRUE(texturesContext) << error;
  RunningService service;
  testsupport::TemporaryFolder root;
  // Without the city file the blocks must come from the local service, which brings the download
  // threads into play.
  copySampleData(root.path(), false);
  WiredTileManager wired(root.path().string() + "/", false);
  const BlockMapPoint centre = sampleCentre();
  // The world's centre and level are plain fields without a lock, so they are set before the
  // second thread starts.
  wired.world.centreX = centre.x;
  wired.world.centreY = centre.y;
  wired.world.level = 15;

  std::atomic<bool> stop{false};
  std::thread textures([&] {
    // A failed assertion here leaves just the lambda; the main loop then runs to its time limit.
    ASSERT_TRUE(texturesContext->makeCurrent());
    while (!stop.load()) {
      if (!wired.manager.texturesStep()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    platform::GLContext::clearCurrent();
  });

  const GLMapTileRequest request = viewRequest(1, 15, centre, 640, 1136);
  // Map units are points at level 20, so at level 15 a point is 1 << 5 = 32 units. The rectangle
  // reaches 320 × 32 = 10240 units sideways and 568 × 32 = 18176 up and down, matching the 640 ×
  // 1136 request.
  const int shift = 20 - 15;
  const MapRect mapRect{centre.x - (320 << shift), centre.y - (568 << shift), centre.x + (320 << shift),
                        centre.y + (568 << shift)};
  std::vector<GLMapLabel> labels(256);
  PtrList<BuildingOutlineRef> buildings;
  bool tilesReady = false, labelsReady = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end && !(tilesReady && labelsReady)) {
    tilesReady = wired.manager.allTilesReady(request);
    if (!tilesReady) wired.manager.appendRequest(request);
    for (int i = 0; i < request.count; ++i) {
      (void)wired.manager.textureForTile({1, 15, request.tiles[i].x, request.tiles[i].y});
    }
    int count = 256;
    // The count goes in as the capacity of the array and comes back as the number of labels; an
    // empty answer does not count as ready.
    labelsReady = wired.manager.queryLabels(15, 0, mapRect, {0, 0, 640, 1136}, labels.data(), &count) && count > 0;
    buildings.clear();
    wired.manager.queryBuildings(15, mapRect, buildings);
    (void)wired.manager.styleColour(255);
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
  // Called while the textures thread is still stepping, so hibernation is exercised against it
  // too.
  wired.manager.hibernate(1);
  stop = true;
  textures.join();
  EXPECT_TRUE(tilesReady);
  EXPECT_TRUE(labelsReady);
  EXPECT_LE(wired.mostRunning, 3);
  EXPECT_EQ(wired.duplicateStarts, 0) << wired.duplicateURLs;
}

}  // namespace
