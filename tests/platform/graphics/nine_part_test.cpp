/*
 * Draws a small frame image as nine parts and checks that the corners keep their pixels when there
 * is room, while the edges and middle fill the rest. One source image, with its regions told apart
 * by colour, serves all the tests. The main test runs at scales 1 and 2 in both tile and stretch
 * modes and compares the corners with an unstretched copy. Two more cover a target smaller than
 * the caps and a stored expected picture.
 */
#include <gtest/gtest.h>

#include "golden.hpp"
#include "platform/graphics/bitmap_context.hpp"

namespace platform {
namespace {

// A 21 × 21 point frame: four differently coloured 9-point corners, grey edges, a white middle
// of 3 points and a one-point dark border, so stretching faults show as wrong colours.
std::shared_ptr<const Image> frameImage(double scale) {
  auto c = BitmapContext::create({21, 21}, scale);
  c->setFillColor(Color::rgb255(128, 128, 128));
  c->fillRect({0, 0, 21, 21});
  c->setFillColor(Color::whiteColor());
  c->fillRect({9, 9, 3, 3});
  const Color corners[] = {Color::rgb255(255, 0, 0), Color::rgb255(0, 200, 0), Color::rgb255(0, 0, 255),
                           Color::rgb255(255, 200, 0)};
  const Point origins[] = {{0, 0}, {12, 0}, {0, 12}, {12, 12}};
  for (int i = 0; i < 4; ++i) {
    c->setFillColor(corners[i]);
    c->fillRect({origins[i].x, origins[i].y, 9, 9});
  }
  c->setStrokeColor(Color::rgb255(40, 40, 40));
  // The path runs half a point inside the edge, so a stroke one point wide fills exactly the
  // outermost point. It is drawn last, over the coloured corners.
  c->strokeRect({0.5, 0.5, 20, 20});
  return c->makeImage();
}

struct NinePartCase {
  double scale;
  ImageResizingMode mode;
};

class NinePart : public ::testing::TestWithParam<NinePartCase> {};

TEST_P(NinePart, CornersKeepTheirSizeWhenStretched) {
  auto [scale, mode] = GetParam();
  // Caps of 9.5 leave 21 - 19 = 2 points to stretch, from 9.5 to 11.5, inside the white part that
  // runs from 9 to 12. The coloured corners end at 9, within the caps.
  auto image = frameImage(scale)->resizableImage({9.5, 9.5, 9.5, 9.5}, mode);
  auto canvas = BitmapContext::create({200, 60}, scale);
  canvas->drawImage(*image, Rect(0, 0, 200, 60));
  auto result = canvas->makeImage();
  auto source = frameImage(scale);
  // Every pixel of each 9-point corner is the source's corner pixel.
  int cap = static_cast<int>(9 * scale);
  int w = result->pixelWidth(), h = result->pixelHeight();
  int sw = source->pixelWidth(), sh = source->pixelHeight();
  for (int y = 0; y < cap; ++y) {
    for (int x = 0; x < cap; ++x) {
      ASSERT_EQ(result->pixelAt(x, y), source->pixelAt(x, y)) << "top left " << x << "," << y;
      // Counted back from the far edges, since the result is wider and taller than the source.
      ASSERT_EQ(result->pixelAt(w - 1 - x, y), source->pixelAt(sw - 1 - x, y)) << "top right";
      ASSERT_EQ(result->pixelAt(x, h - 1 - y), source->pixelAt(x, sh - 1 - y)) << "bottom left";
      ASSERT_EQ(result->pixelAt(w - 1 - x, h - 1 - y), source->pixelAt(sw - 1 - x, sh - 1 - y));
    }
  }
  // The middle stays white and the top edge grey with its dark border, however wide.
  EXPECT_EQ(result->pixelAt(w / 2, h / 2), (Rgba8{255, 255, 255, 255}));
  EXPECT_EQ(result->pixelAt(w / 2, static_cast<int>(5 * scale)), (Rgba8{128, 128, 128, 255}));
  EXPECT_EQ(result->pixelAt(w / 2, 0), (Rgba8{40, 40, 40, 255}));
}

INSTANTIATE_TEST_SUITE_P(ScalesAndModes, NinePart,
                         ::testing::Values(NinePartCase{1, ImageResizingMode::Tile},
                                           NinePartCase{1, ImageResizingMode::Stretch},
                                           NinePartCase{2, ImageResizingMode::Tile},
                                           NinePartCase{2, ImageResizingMode::Stretch}));

TEST(NinePartImage, SmallerThanItsCapsShrinksTheCaps) {
  auto image = frameImage(1)->resizableImage({9, 9, 9, 9});
  auto canvas = BitmapContext::create({10, 10}, 1);
  canvas->drawImage(*image, Rect(0, 0, 10, 10));
  auto result = canvas->makeImage();
  // Caps of 9 + 9 points do not fit in 10. Shrunk to 5 each, they make the dark border about 0.56
  // of a pixel wide, so pixels 1 and 8 already show the corner colours.
  EXPECT_EQ(result->pixelAt(1, 1).r, 255) << "top left corner colour";
  EXPECT_EQ(result->pixelAt(8, 8).b, 0) << "bottom right corner colour (yellow)";
  EXPECT_EQ(result->pixelAt(8, 8).g, 200);
}

TEST(NinePartImage, StretchableLeftCapMatchesTheGolden) {
  // 21 - 10 - 1 leaves 10 for the right and bottom caps as well, so one point in each direction is
  // stretched.
  auto image = frameImage(2)->stretchableImage(10, 10);
  auto canvas = BitmapContext::create({120, 44}, 2);
  canvas->setFillColor(Color::rgb255(230, 240, 250));
  canvas->fillRect({0, 0, 120, 44});
  canvas->drawImage(*image, Rect(4, 4, 112, 36));
  EXPECT_TRUE(golden::matches(*canvas->makeImage(), "nine_part_stretch"));
}

}  // namespace
}  // namespace platform
