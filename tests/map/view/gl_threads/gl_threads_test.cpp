// The map view's two GL threads on one driver. Mesa's software rasteriser looks through every
// context's queued drawing whenever a texture is written, while the thread that owns a context
// may be changing that queue, so the textures thread's uploads must never overlap the main
// thread's frames (unlocked, about one run in a hundred under load crashed in the upload). Every
// GL call of this process is watched: each upload off the main thread and each call of a frame
// on it must be made under the GL driver lock.
#define GL_LOCK_WATCH_DEFINE_ENTRY_POINTS
#include "tests/support/gl_lock_watch.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "map/engine/gl_map_world.hpp"
#include "platform/foundation/settings.hpp"
#include "tests/map/view/sample_map_view.hpp"

namespace {

class MapViewGLThreads : public SampleMapViewTest {
 protected:
  void TearDown() override {
    testsupport::GLLockWatch::shared().stop();
    platform::Settings::shared().clearOverridesForTesting();
    platform::GLContext::clearCurrent();
    SampleMapViewTest::TearDown();
  }
};

TEST_F(MapViewGLThreads, TheTexturesThreadsUploadsNeverOverlapTheMainThreadsFrames) {
  tiletest::RunningService service;
  auto window = makeWindow();
  auto map = openSampleMap(*window);
  ASSERT_TRUE(map);
  auto& watch = testsupport::GLLockWatch::shared();
  watch.start();

  // Frames drawn back to back while the textures thread makes the tiles and labels of each new
  // level, so that uploads and frames meet as often as they can: at each level, frames go on
  // until some of its textures were uploaded meanwhile.
  for (int level : {15, 16, 14, 17}) {
    map->setScale(level, false);
    const int64_t before = watch.counts().writes;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int frame = 0; (frame < 60 || watch.counts().writes < before + 5) && std::chrono::steady_clock::now() < giveUp;
         ++frame) {
      wait(1.0 / 60);  // the downloads' answers and the map's timers
      map->setNeedsDisplayGL();
      map->animationLoop(now(), true);
    }
  }
  map->removeFromSuperview();
  map.reset();  // stops the textures thread
  watch.stop();

  const testsupport::GLLockCounts counts = watch.counts();
  EXPECT_GE(counts.writes, 20) << "the textures thread uploaded too little to meet the frames";
  EXPECT_EQ(counts.unlockedWrites, 0) << "first: " << counts.firstUnlockedWrite;
  EXPECT_GT(counts.drawing, 0) << "no frame was drawn";
  EXPECT_EQ(counts.unlockedDrawing, 0) << "first: " << counts.firstUnlockedDrawing;
}

}  // namespace
