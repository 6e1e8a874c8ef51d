// The head-picture screen's arithmetic: the kept size of large pictures, the display size and the
// zoom range, the square's cut-out, and the nick cut to its label's budget.
#include <gtest/gtest.h>

#include "openplatform/uikit/head_picture_geometry.hpp"
#include "openplatform/uikit/set_head_image_view_controller.hpp"

using namespace headpicture;
using platform::Size;

namespace {

// Checks the screen's arithmetic in the order a picture meets it: the kept size comes from the
// picture, the display size and minimum zoom from the kept size, the maximum zoom from the
// minimum. The cut-out rectangle then comes from zoom, scroll offset and band height, and cutOut
// turns a rectangle into pixels. The nick's shortening stands apart and is measured in units, not
// bytes.
TEST(HeadPictureGeometry, PicturesKeepDisplayAndZoomAsTheScreenNeeds) {
  struct Case {
    Size picture;
    Size kept;
    double displayWidth, displayHeight;
    double minZoom, maxZoom;
  };
  // The pixel count decides whether a picture shrinks, not its longer side: 1000 × 3000 stays,
  // while 1500 × 4000 (6 million, above 2048² = 4,194,304) is scaled by 2048 / 4000 to 768 × 2048.
  // The display size brings the shorter side to 320 points, so the minimum zoom is 320 / 768 =
  // 0.4167.
  const Case cases[] = {
      // The largest picture the facade passes on: redrawn at 2048 × 1536.
      {{3264, 2448}, {2048, 1536}, 426.667, 320, 0.2083, 1.0},
      {{640, 640}, {640, 640}, 320, 320, 0.5, 1.0},
      {{2048, 2048}, {2048, 2048}, 320, 320, 0.15625, 1.0},  // exactly 2048², kept
      {{2049, 2048}, {2048, 2047}, 320.156, 320, 0.15625, 1.0},
      {{1000, 3000}, {1000, 3000}, 320, 960, 0.32, 1.0},  // 3 million pixels: kept
      {{1500, 4000}, {768, 2048}, 320, 853.333, 0.4167, 1.0},
      {{400, 533}, {400, 533}, 320, 426.4, 0.8, 1.6},  // a minimum above 0.5 zooms to twice it
  };
  for (const Case& c : cases) {
    const Size kept = keptPictureSize(c.picture);
    // Exact comparison, because a kept size is whole pixels: 2048 × 2048 / 2049 is 2047.0004 and
    // must come out as 2047.
    EXPECT_EQ(kept.width, c.kept.width) << c.picture.width << "x" << c.picture.height;
    EXPECT_EQ(kept.height, c.kept.height) << c.picture.width << "x" << c.picture.height;
    const Size display = displaySize(kept);
    EXPECT_NEAR(display.width, c.displayWidth, 0.001) << c.picture.width;
    EXPECT_NEAR(display.height, c.displayHeight, 0.001) << c.picture.width;
    EXPECT_NEAR(minimumZoom(kept), c.minZoom, 0.0001) << c.picture.width;
    EXPECT_NEAR(maximumZoom(minimumZoom(kept)), c.maxZoom, 0.0001) << c.picture.width;
  }
  EXPECT_DOUBLE_EQ(maximumZoom(0.6), 1.2);
}

TEST(HeadPictureGeometry, TheSquaresInsideIsCutAtFirstAndTheMiddleHalfOnTheSecondTry) {
  // The 2048 × 1536 picture centred at its starting zoom on a 320 × 568 screen.
  const double band = bandHeight({320, 568});
  // The space left above and below the square: (568 − 320) / 2 = 124.
  EXPECT_EQ(band, 124);
  const double zoom = 320.0 / 1536;
  const platform::Point offset = centredOffset(displaySize({2048, 1536}), band);
  const platform::Rect cut = cutRect(zoom, offset, band);
  // The cut leaves one point of the 320-point square out on each side, so 318 points are divided
  // by the zoom. With x = (426.667 − 320) / 2 = 53.333, the cut starts at 54.333 / 0.20833 =
  // 260.8, and 260.8 + 763.2 gives the middle, 1024.
  EXPECT_NEAR(cut.width(), 318 / zoom, 1e-9);
  EXPECT_NEAR(cut.width(), 1526.4, 0.001);
  EXPECT_NEAR(cut.midX(), 1024, 0.001) << "the middle of the picture";
  EXPECT_NEAR(cut.midY(), 768, 0.001);
  // The second try depends on the picture's size alone, not on zoom or offset: it starts at 2048 /
  // 4 and 1536 / 4, with sides of 1536 / 2.
  const platform::Rect second = fallbackCutRect({2048, 1536});
  EXPECT_EQ(second, platform::Rect(512, 384, 768, 768));
}

TEST(HeadPictureGeometry, CutOutsAreExactPixelsAndLargeOnesAreRedrawnAt640) {
  // A picture whose every pixel tells where it is.
  const int w = 300, h = 200;
  platform::Data rgba(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t(x + y), p[3] = 255;
    }
  }
  auto picture = platform::Image::fromRgba(w, h, platform::ByteView(rgba.data(), rgba.size()), false);
  // Edges are widened to whole pixels: 10.5 to 40.5 becomes 10 to 41, which is 31 columns, and
  // 20.25 to 50.25 becomes 20 to 51.
  auto cut = SetHeadImageViewController::cutOut(*picture, platform::Rect(10.5, 20.25, 30, 30));
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->pixelWidth(), 31) << "whole pixels covering the rectangle";
  EXPECT_EQ(cut->pixelHeight(), 31);
  EXPECT_EQ(cut->pixelAt(0, 0).r, 10);
  EXPECT_EQ(cut->pixelAt(0, 0).g, 20);
  EXPECT_EQ(cut->pixelAt(30, 30).r, 40);
  // Outside the picture: only the part inside.
  auto edge = SetHeadImageViewController::cutOut(*picture, platform::Rect(280, -10, 50, 50));
  ASSERT_TRUE(edge);
  EXPECT_EQ(edge->pixelWidth(), 20);
  EXPECT_EQ(edge->pixelHeight(), 40);
  EXPECT_FALSE(SetHeadImageViewController::cutOut(*picture, platform::Rect(400, 0, 10, 10)));

  auto large = platform::Image::withColor(platform::Color::rgb255(10, 200, 30), {1600, 1600});
  // 1526.4 widens to 1527 pixels, above 640, so the result is scaled down instead of being copied
  // pixel for pixel.
  auto redrawn = SetHeadImageViewController::cutOut(*large, platform::Rect(0, 0, 1526.4, 1526.4));
  ASSERT_TRUE(redrawn);
  EXPECT_EQ(redrawn->pixelWidth(), 640);
  EXPECT_EQ(redrawn->pixelHeight(), 640);
}

TEST(HeadPictureNick, ANickIsCutToTheLabelsBudgetWithAnEllipsis) {
  const std::string latin30(30, 'a');
  std::string chinese12, chinese13, chinese11;
  for (int i = 0; i < 13; ++i) {
    if (i < 11) chinese11 += "字";
    if (i < 12) chinese12 += "字";
    chinese13 += "字";
  }
  // The budget is 24 units. A Chinese character costs 2 and the ellipsis needs room too: 13
  // characters are 26 units, and since 12 plus the ellipsis would pass 24, 11 are kept.
  const std::pair<std::string, std::string> cases[] = {
      {latin30, std::string(23, 'a') + "…"},
      {std::string(24, 'a'), std::string(24, 'a')},  // fits exactly
      {std::string(25, 'a'), std::string(23, 'a') + "…"},
      {chinese12, chinese12},                        // 24 units: whole
      {chinese13, chinese11 + "…"},
      {"é" + std::string(23, 'b'), "é" + std::string(23, 'b')},  // up to U+00FF costs 1
      {"", ""},
  };
  for (const auto& [nick, shown] : cases) EXPECT_EQ(truncateWithDotAtLimit(nick), shown) << nick;
}

}  // namespace
