// POI markers and the loading scene on a real GL ES 1.1 context: visibility by zoom level, the
// clamped distance scale, hit rectangles in points, what a tap reports, and the loading tiles'
// fallback image.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/gl/gl_framebuffer.hpp"
#include "platform/gl/gles.hpp"
#include "streetview/engine/foothold_mgr.hpp"
#include "streetview/engine/loading_overlay.hpp"
#include "streetview/engine/model_adapter.hpp"
#include "streetview/engine/poi_overlay.hpp"
#include "streetview/engine/tile.hpp"
#include "tests/platform/gl/gl_test_support.hpp"
#include "tests/streetview/engine/gl/engine_test_support.hpp"
#include "tests/support/required_tool.hpp"

namespace {

using Lines = std::vector<std::string>;

class MarkersTest : public ::testing::Test {
 protected:
  void make(bool retina, int width, int height) {
    // The context must be current before the framebuffer and the world are made, as both work with
    // GL objects.
    context_ = platform::GLContext::create(&error_);
    VURN_REQUIRE_TOOL(context_, "an OpenGL ES 1 context (" + error_ + ")");
    ASSERT_TRUE(context_->makeCurrent());
    framebuffer_ = platform::GLFramebuffer::create(width, height, true, &error_);
    ASSERT_TRUE(framebuffer_) << error_;
    world_ = SVWorldCreate(retina, true);
    SVWorldSetViewport(world_, 0, 0, width, height);
    // The tests call the overlays directly, without a frame that would apply the camera, so the
    // view matrix is set here by hand.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();  // looking north, level
  }
  void TearDown() override {
    // The world goes while the context is still current; the context is released last.
    SVWorldDestroy(world_);
    framebuffer_.reset();
    platform::GLContext::clearCurrent();
  }
  // x runs east and y north of the eye, so (0, 10) is straight ahead and (0, -10) behind. The
  // record only points at pixels_, which the fixture keeps alive.
  SVMarkerRecord marker(double x, double y, int kind = 1, intptr_t tag = 0) {
    SVMarkerRecord record;
    record.x = x;
    record.y = y;
    record.pixels = pixels_.data();
    record.pixelBytes = static_cast<int32_t>(pixels_.size());
    record.imageWidth = 100;
    record.imageHeight = 60;
    record.kind = kind;
    record.tag = tag;
    std::strcpy(record.svid, "0100HF0002");
    return record;
  }

  std::string error_;
  std::shared_ptr<platform::GLContext> context_;
  std::unique_ptr<platform::GLFramebuffer> framebuffer_;
  World* world_ = nullptr;
  // Four bytes for each of the 100 x 60 pixels, 24000 in all; must match the image size given in
  // marker().
  std::vector<uint8_t> pixels_ = std::vector<uint8_t>(100 * 60 * 4, 200);
};

TEST_F(MarkersTest, ScaleFollowsDistanceWithinItsClampAndZoomLevelGatesDrawing) {
  make(false, 320, 480);
  PoiOverlay overlay(world_);
  // The first marker added fixes the reference distance, here 10, against which the others are
  // scaled. The last argument of AddPoi switches the scale effect on or off.
  overlay.AddPoi(marker(0, 10, 1, 1), 1, 0, 0, 0, 1);  // the reference
  overlay.AddPoi(marker(0, 20, 1, 2), 1, 0, 0, 0, 1);
  overlay.AddPoi(marker(0, 5, 1, 3), 1, 0, 0, 0, 1);
  auto still = marker(0, 20, 1, 4);
  overlay.AddPoi(still, 1, 0, 0, 0, 0);
  auto gated = marker(0, 20, 1, 5);
  gated.visibleLevel = 2;
  overlay.AddPoi(gated, 1, 0, 0, 0, 1);
  EXPECT_EQ(overlay.ReferenceDistance(), 10);
  overlay.Draw(nullptr);
  std::map<intptr_t, double> scale;
  // Looked up by tag, because the overlay orders its items by distance and an index does not tell
  // which marker was added when.
  for (int i = 0; i < overlay.ItemCount(); ++i) scale[overlay.Marker(i)->Record().tag] = overlay.Marker(i)->LastScale();
  EXPECT_DOUBLE_EQ(scale[1], 1.0);
  EXPECT_DOUBLE_EQ(scale[2], 0.9) << "twice the reference distance: clamped";
  EXPECT_DOUBLE_EQ(scale[3], 1.1) << "half the distance: clamped";
  EXPECT_DOUBLE_EQ(scale[4], 1.0) << "without the scale effect";
  EXPECT_DOUBLE_EQ(scale[5], 1.0) << "not drawn below its zoom level";
  // Farther markers come first, so nearer ones draw over them.
  for (int i = 1; i < overlay.ItemCount(); ++i) EXPECT_GE(overlay.Marker(i - 1)->Distance(), overlay.Marker(i)->Distance());
  // Zooms in far enough to reach marker 5's visibleLevel of 2. It stands at 20 like marker 2,
  // which got 0.9 in the wide field; the 1.1 expected now shows that the zoom enters the scale as
  // well as the distance.
  world_->GetCamera().ZoomBy(-1000);
  overlay.Draw(nullptr);
  for (int i = 0; i < overlay.ItemCount(); ++i) {
    if (overlay.Marker(i)->Record().tag == 5) {
      EXPECT_DOUBLE_EQ(overlay.Marker(i)->LastScale(), 1.1);
    }
  }

  for (intptr_t tag : {1, 2, 3, 4}) overlay.RemovePoi(tag);
  EXPECT_EQ(overlay.RemovePoi(5), 0);
  EXPECT_EQ(overlay.ReferenceDistance(), 0) << "the next marker becomes the reference";
  // With the overlay empty the reference was 0, so this marker at 30 sets it afresh rather than
  // being measured against the old 10.
  overlay.AddPoi(marker(0, 30), 1, 0, 0, 0, 1);
  EXPECT_EQ(overlay.ReferenceDistance(), 30);
}

TEST_F(MarkersTest, ARetinaHitRectangleIsHalfTheImageInPoints) {
  // 640 x 960 pixels are 320 x 480 points on a retina view; taps and hit rectangles are in points.
  make(true, 640, 960);
  PoiOverlay overlay(world_);
  overlay.AddPoi(marker(0, 10), 1, 0, 0, 0, 1);
  // The 100 x 60 pixel image covers 50 x 30 points around (160, 225): 160 - 25 = 135 to 185 across
  // and 225 - 15 = 210 to 240 down. The rectangle's lower edge lies on the middle of the view.
  ASSERT_EQ(overlay.HitTest(160, 225), 1);
  const SVMarkerRecord& hit = overlay.Marker(0)->Record();
  EXPECT_EQ(hit.frameLeft, 135);
  EXPECT_EQ(hit.frameRight, 185);
  EXPECT_EQ(hit.frameTop, 210);
  EXPECT_EQ(hit.frameBottom, 240);
  EXPECT_EQ(hit.clickX, 160);
  EXPECT_EQ(overlay.HitTest(186, 225), 0);
  EXPECT_EQ(overlay.HitTest(160, 205), 0);

  PoiOverlay behind(world_);
  behind.AddPoi(marker(0, -10), 1, 0, 0, 0, 1);
  // A point behind the eye can be mirrored onto the screen by the perspective division. The sweep
  // down the middle column in steps of 5 would meet an image 30 points high wherever it landed.
  for (float y = 0; y < 480; y += 5) EXPECT_EQ(behind.HitTest(160, y), 0);
}

TEST_F(MarkersTest, ATapReportsTheMarkerAndEntrancesStartTheirPanorama) {
  make(false, 320, 480);
  struct Case {
    int kind;
    Lines tasks;
  };
  const Case cases[] = {{0, {"19"}}, {1, {"19"}}, {2, {"14 {6}", "19"}}, {3, {"14 {8}", "19"}}};
  struct Seen {
    std::string svid;
    // -1 stands for no notification received, which is what kinds 0 and 1 must leave behind.
    int kind = -1;
    int animate = -1;
  } seen;
  // The callback captures nothing and reaches seen through the observer pointer. It copies the
  // svid's text at once and keeps no pointer into the payload.
  SVWorldAddObserver(world_, &seen, [](void* observer, const void* payload) {
    SVStartNotificationRecord start;
    std::memcpy(&start, payload, sizeof(start));
    auto* s = static_cast<Seen*>(observer);
    s->svid = start.svid;
    s->kind = start.kind;
    s->animate = start.animate;
  }, sv::SVNotificationStartStreetViewBySvid);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Reset in place, since the observer was registered with the address of seen.
    seen = Seen{};
    // Clears what the previous round's frame left in the queue, so the lines compared below come
    // from this tap alone.
    svtest::drain(world_);
    {
      // The inner scope destroys the overlay and its marker before the frame runs, so the svid
      // delivered later must not depend on them.
      PoiOverlay clicked(world_);
      clicked.AddPoi(marker(0, 10, c.kind), 1, 0, 0, 0, 1);
      ASSERT_EQ(clicked.HitTest(160, 225), 1);
    }  // the marker goes before the notification is delivered
    // Drained before the frame, whose own tasks would otherwise mix with those of the tap.
    EXPECT_EQ(svtest::drain(world_).lines, c.tasks);
    svtest::frame(world_);  // delivers the start notification, if any
    EXPECT_EQ(seen.kind, c.kind >= 2 ? c.kind : -1);
    if (c.kind >= 2) {
      EXPECT_EQ(seen.svid, "0100HF0002");
      EXPECT_EQ(seen.animate, 1) << "a marker walks to its panorama";
    }
  }
}

TEST_F(MarkersTest, LoadingTilesFallBackToTheFirstImage) {
  make(false, 320, 480);
  TextureMgr& textures = world_->GetTextureMgr();
  const int first = textures.Generate(), third = textures.Generate();
  // Tile i takes its image from slot 13 + i: tile 0 from 13, tile 1 from the empty 14, which falls
  // back to slot 13, and tile 2 from 15.
  textures.SetSlot(13, first, 1, 1);
  textures.SetSlot(15, third, 1, 1);
  // 8 x 4 gives the 32 tiles checked below. Declared before the overlay, the model also outlives
  // it.
  std::unique_ptr<ModelAdapter> sphere(CreateModel(0, 8, 4, 2, 2, 0, 80));
  LoadingOverlay loading(world_);
  loading.SetModel(*sphere);
  // Comes after SetModel, which supplies the tiles that receive the textures.
  loading.ApplyTextures();
  CQArray<Tile*>& tiles = loading.Sphere()->Tiles();
  ASSERT_EQ(tiles.size(), 32);
  EXPECT_EQ(tiles[0]->Texture(), first);
  EXPECT_EQ(tiles[1]->Texture(), first) << "slot 14 is empty";
  EXPECT_EQ(tiles[2]->Texture(), third);
  loading.Draw(nullptr);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
