/*
 * Checks the measuring, drawing and generated images of GLMapGraphicsImpl in plain memory, then
 * follows labels through a wired tile manager into GL textures. The first three tests ask for no
 * GL context; the label test needs one and calls the texture steps itself. There, blocks are
 * produced first, a label query finds its textures not ready, the steps make them, and repeated
 * queries over the same rectangles turn ready. The finished textures are read back for coloured
 * pixels, and a mode change must make the query unready again.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/graphics/image_library.hpp"
#include "tests/map/view/tile_test_support.hpp"
#include "tests/platform/gl/gl_test_support.hpp"

namespace {

using namespace tiletest;

// No terminator is added, so callers pass the number of units beside data().
std::vector<uint16_t> units(std::u16string_view text) { return {text.begin(), text.end()}; }

TEST(GLMapGraphicsImplTest, MeasuresFromAdvanceTablesBuiltOnDemand) {
  GLMapGraphicsImpl graphics;
  const auto latin = units(u"Road 9"), chinese = units(u"长江中路");
  EXPECT_EQ(graphics.calcTextSize(latin.data(), 0, 13).width, 0);
  EXPECT_EQ(graphics.calcTextSize(latin.data(), 0, 13).height, 0);
  // Empty text has to be measured first: it gives 0 by 0 without building the table for size 13,
  // which the next call then builds.
  EXPECT_FALSE(graphics.hasAdvanceTable(13));
  const ZGSize size = graphics.calcTextSize(latin.data(), static_cast<int>(latin.size()), 13);
  EXPECT_TRUE(graphics.hasAdvanceTable(13));
  EXPECT_EQ(size.height, 15);
  EXPECT_GT(size.width, 20);
  // Each of the four Chinese characters advances by the full font size, which makes exactly 52.
  EXPECT_EQ(graphics.calcTextSize(chinese.data(), 4, 13).width, 4 * 13);
}

// The rows that hold any ink.
int inkHeight(const std::vector<uint8_t>& pixels, int width) {
  // Blank rows between the first and the last inked one count too, and an image with no pixel
  // above 64 gives 0. At width 120, ink at indices 250 and 610 lies in rows 2 and 5, a height of
  // 4.
  int first = -1, last = -1;
  for (size_t i = 0; i < pixels.size(); ++i) {
    if (pixels[i] > 64) {
      const int row = static_cast<int>(i) / width;
      if (first < 0) first = row;
      last = row;
    }
  }
  return first < 0 ? 0 : last - first + 1;
}

TEST(GLMapGraphicsImplTest, TextAtDensityTwoIsTwiceAsTall) {
  GLMapGraphicsImpl graphics;
  const auto text = units(u"合肥H");
  std::vector<uint8_t> one(120 * 60), two(240 * 120);
  ZGTextBitmap b1{60, 120, 120, one.data()}, b2{120, 240, 240, two.data()};
  graphics.drawString(b1, text.data(), 3, 12, 1.0f);
  graphics.drawString(b2, text.data(), 3, 12, 2.0f);
  const int h1 = inkHeight(one, 120), h2 = inkHeight(two, 240);
  ASSERT_GT(h1, 6);
  EXPECT_NEAR(h2, 2 * h1, 2);
}

TEST(GLMapGraphicsImplTest, GeneratedImages) {
  GLMapGraphicsImpl graphics;
  auto circle = graphics.loadImage("location_zone_custom.png", 0);
  ASSERT_TRUE(circle);
  EXPECT_EQ(circle->pixelType, ZGPixelType8);
  EXPECT_EQ(circle->width, 512);
  EXPECT_EQ(circle->pixels[256 * 512 + 256], 255);  // centre opaque
  EXPECT_EQ(circle->pixels[0], 0);                  // corner clear
  auto arrow = graphics.loadImage("route_arrow_texture.png", 0);
  ASSERT_TRUE(arrow);
  EXPECT_EQ(arrow->width, 64);
  EXPECT_EQ(arrow->height, 16);
  EXPECT_EQ(arrow->row32(8)[24], 0xFFFFFFFFu);  // body
  EXPECT_EQ(arrow->row32(0)[0], 0u);

  EXPECT_FALSE(graphics.loadImage("[drawFlag:no close", 0));
  EXPECT_FALSE(graphics.loadImage("no such image.png", 0));
  auto bubble = graphics.loadImage("[drawFlag:AB]", 0);
  ASSERT_TRUE(bubble);
  const auto popup = platform::imageNamedIfPresent("popup_2.png");
  ASSERT_TRUE(popup);
  EXPECT_EQ(bubble->height, popup->pixelHeight());
  // The two margins take 32 pixels on a retina screen, so the width must lie between 32 and 112;
  // otherwise between 16 and 96.
  const int margin = GLMapGraphicsImpl::isRetina() ? 16 : 8;
  EXPECT_GT(bubble->width, 2 * margin);
  EXPECT_LT(bubble->width, 2 * margin + 80);
}

class LabelTexturesTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::GLContext::clearCurrent(); }
};

TEST_F(LabelTexturesTest, LabelsOfAViewGetTexturesAndKeepThemAcrossAModeChange) {
  VURN_REQUIRE_GL_CONTEXT(context);
  testsupport::TemporaryFolder root;
  copySampleData(root.path(), true);
  WiredTileManager wired(root.path().string() + "/", true);
  const BlockMapPoint centre = sampleCentre();
  wired.world.centreX = centre.x;
  wired.world.centreY = centre.y;
  wired.world.level = 16;
  // Blocks come from the tile render first (the label query reads the same cache).
  ASSERT_TRUE(wired.produce(viewRequest(1, 16, centre, 320, 568)));
  // The shift is 4, so one point at level 16 spans 16 map units: 160 becomes 2560 and 284 becomes
  // 4544, half of the 320 by 568 view on each side of the centre.
  const int shift = 20 - 16;
  const MapRect mapRect{centre.x - (160 << shift), centre.y - (284 << shift), centre.x + (160 << shift),
                        centre.y + (284 << shift)};
  const MapRect screen{0, 0, 640, 1136};
  std::vector<GLMapLabel> labels(256);
  // Capacity on the way in, number of labels on the way out, hence set back to 256 before each
  // further query.
  int count = 256;
  bool ready = wired.manager.queryLabels(16, 0, mapRect, screen, labels.data(), &count);
  EXPECT_FALSE(ready);
  // Each round runs the texture steps until none is left, then asks again; 40 rounds bound the
  // loop if the labels never become ready.
  for (int round = 0; round < 40 && !ready; ++round) {
    while (wired.manager.texturesStep()) {
    }
    count = 256;
    ready = wired.manager.queryLabels(16, 0, mapRect, screen, labels.data(), &count);
  }
  ASSERT_TRUE(ready);
  ASSERT_GT(count, 0);
  int textured = 0;
  for (int i = 0; i < count; ++i) {
    const GLMapLabel& label = labels[static_cast<size_t>(i)];
    if (label.texture == 0) continue;
    ++textured;
    EXPECT_GT(label.width, 0);
    EXPECT_GE(label.offsetX, 0);
    EXPECT_LE(label.offsetX, label.width);
    EXPECT_GT(label.nameLength, 0);
  }
  EXPECT_GT(textured, 0);
  // Points of interest carry their category icon from the atlas: coloured pixels beside the text.
  int coloured = 0;
  for (int i = 0; i < count; ++i) {
    const GLMapLabel& label = labels[static_cast<size_t>(i)];
    if (label.kind != 1 || label.texture == 0) continue;
    const RgbaImage image = readTexture(static_cast<uint32_t>(label.texture), label.width, label.height);
    for (size_t p = 0; p + 3 < image.pixels.size(); p += 4) {
      const int r = image.pixels[p], g = image.pixels[p + 1], b = image.pixels[p + 2];
      // Grey text has nearly equal channels, while a pixel such as (200, 60, 40) has a spread of
      // 160 and counts as coloured.
      coloured += std::max({r, g, b}) - std::min({r, g, b}) > 80 ? 1 : 0;
    }
  }
  EXPECT_GT(coloured, 0);

  // After a mode change the label textures are made anew.
  wired.manager.setMapMode(GLMapTileManager::RendererNavigation);
  count = 256;
  EXPECT_FALSE(wired.manager.queryLabels(16, 0, mapRect, screen, labels.data(), &count));
}

}  // namespace
