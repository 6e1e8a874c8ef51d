// The street view's two GL threads on one driver: the request thread hands each answer to the
// engine, which makes its textures there, while the main thread draws. Mesa's software rasteriser
// looks through every context's queued drawing whenever a texture is written, so those writes
// must never overlap a frame: every GL call of this process is watched, and each texture write
// off the main thread and each call of a frame on it must be made under the GL driver lock.
#define GL_LOCK_WATCH_DEFINE_ENTRY_POINTS
#include "tests/support/gl_lock_watch.hpp"

#include "tests/streetview/view/street_view_fixture.hpp"

namespace {

class StreetViewGLThreads : public svviewtest::StreetViewFixture {
 protected:
  void TearDown() override {
    testsupport::GLLockWatch::shared().stop();
    StreetViewFixture::TearDown();
  }
};

TEST_F(StreetViewGLThreads, TheRequestThreadsTexturesNeverOverlapTheMainThreadsFrames) {
  auto& watch = testsupport::GLLockWatch::shared();
  watch.start();
  openView();
  view_->startStreetBySvid("0100HF0004");
  ASSERT_TRUE(settle());
  closeView();  // stops the request thread
  watch.stop();

  const testsupport::GLLockCounts counts = watch.counts();
  EXPECT_GT(counts.writes, 0) << "the request thread made no texture";
  EXPECT_EQ(counts.unlockedWrites, 0) << "first: " << counts.firstUnlockedWrite;
  EXPECT_GT(counts.drawing, 0) << "no frame was drawn";
  EXPECT_EQ(counts.unlockedDrawing, 0) << "first: " << counts.firstUnlockedDrawing;
}

}  // namespace
