/*
 * Checks where a label drawer puts its pixels, using a fake text source whose glyphs are solid
 * blocks of known size, so that positions can be worked out by hand. Each test builds a label
 * record, draws it onto a raster canvas and scans the canvas for the text, halo or icon colour.
 * The fake also counts its drawing calls, which shows into how many pieces a label's text was
 * split.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "map/render/label_drawing.hpp"
#include "map/render/style_records.hpp"

namespace {

// A stand-in for the platform's text: every character is a solid block half the font size wide
// (the full size above U+00FF), with a one-pixel gap, as tall as the font size.
class BlockGlyphGraphics : public IMapGraphics {
 public:
  int drawn = 0;
  // Clears the whole bitmap first, then fills rows 1 to fontSize, clipped to the bitmap; of the
  // fontSize + 2 rows that calcTextSize reports, one stays free above and one below. At size 10 a
  // character above U+00FF advances ten columns and fills nine, so two of them cover columns 0 to
  // 8 and 10 to 18.
  void drawString(ZGTextBitmap& bitmap, std::span<const uint16_t> text, int fontSize, float) override {
    ++drawn;
    std::memset(bitmap.pixels, 0, static_cast<size_t>(bitmap.height) * bitmap.stride);
    int x = 0;
    for (const uint16_t unit : text) {
      const int advance = unit > 255 ? fontSize : fontSize / 2;
      for (int y = 1; y < std::min(bitmap.height, fontSize + 1); ++y) {
        for (int i = x; i < std::min(bitmap.width, x + advance - 1); ++i) bitmap.pixels[y * bitmap.stride + i] = 255;
      }
      x += advance;
    }
  }
  ZGSize calcTextSize(std::span<const uint16_t> text, int fontSize) override {
    if (text.empty()) return {};
    int width = 0;
    for (const uint16_t unit : text) width += unit > 255 ? fontSize : fontSize / 2;
    return {width, fontSize + 2};
  }
};

LabelRecord label(LabelRecord::Kind kind, std::u16string name) {
  LabelRecord l;
  l.kind = kind;
  l.fontSize = 10;
  l.textColor = 0xFF0000FF;
  l.haloColor = 0xFFFFFFFF;
  l.textFlags = kTextFlagHalo;
  l.nameLength = static_cast<uint8_t>(name.size());
  // A break at the end of the name means a single line; a test that wants two lines lowers it
  // afterwards.
  l.lineBreak = l.nameLength;
  l.name.assign(name.begin(), name.end());
  return l;
}

// The bounding box of pixels in a colour.
struct Extent {
  // Starts inverted, so the first match sets all four edges; a colour that is absent leaves x1 at
  // -1, below x0.
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};
Extent extentOf(const RasterCanvas& canvas, uint32_t color) {
  Extent e;
  for (int y = 0; y < canvas.height(); ++y) {
    for (int x = 0; x < canvas.width(); ++x) {
      if (canvas.pixel32(x, y) != color) continue;
      e.x0 = std::min(e.x0, x);
      e.y0 = std::min(e.y0, y);
      e.x1 = std::max(e.x1, x);
      e.y1 = std::max(e.y1, y);
    }
  }
  return e;
}

}  // namespace

TEST(LabelDrawingTest, PointNameIsCentredWithAHalo) {
  BlockGlyphGraphics graphics;
  CLabelDrawer drawer(graphics);
  auto canvas = RasterCanvas::create(nullptr, ZGPixelType32, 100, 60);
  const LabelRecord poi = label(LabelRecord::KindPointOfInterest, u"公园");
  drawer.Draw(*canvas, poi, {50, 30}, nullptr, 1.0f);
  const Extent text = extentOf(*canvas, 0xFF0000FF);
  EXPECT_EQ(text.x0, 40);  // 20 pixels wide, centred on 50
  EXPECT_EQ(text.x1, 58);
  const Extent halo = extentOf(*canvas, 0xFFFFFFFF);
  EXPECT_EQ(halo.x0, 39);  // one pixel of halo around the glyphs
  EXPECT_EQ(graphics.drawn, 1);
}

TEST(LabelDrawingTest, TwoLineNamesAndIconSides) {
  BlockGlyphGraphics graphics;
  CLabelDrawer drawer(graphics);
  auto atlas = ZGBitmap::create(nullptr, ZGPixelType32, 32, 16);
  // One colour fills the whole atlas, so the icon is found by colour whichever cell it is read
  // from.
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 32; ++x) atlas->row32(y)[x] = 0xFF00FF00;
  }
  auto canvas = RasterCanvas::create(nullptr, ZGPixelType32, 200, 100);
  LabelRecord poi = label(LabelRecord::KindPointOfInterest, u"安徽大学");
  poi.lineBreak = 2;
  poi.angleOrIcon = 1;
  poi.side = 2;  // text right of the icon
  drawer.Draw(*canvas, poi, {100, 50}, atlas.get(), 1.0f);
  const Extent icon = extentOf(*canvas, 0xFF00FF00);
  EXPECT_EQ(icon.x0, 92);
  EXPECT_EQ(icon.x1, 107);
  const Extent text = extentOf(*canvas, 0xFF0000FF);
  EXPECT_GT(text.x0, icon.x1);
  // One line of size 10 covers ten rows, a difference of 9, so more than 12 needs the second line.
  EXPECT_GT(text.y1 - text.y0, 12);  // two lines
  EXPECT_EQ(graphics.drawn, 2);
}

TEST(LabelDrawingTest, VerticalRoadNamesStackCharactersAndSignsHaveAPlate) {
  BlockGlyphGraphics graphics;
  CLabelDrawer drawer(graphics);
  auto canvas = RasterCanvas::create(nullptr, ZGPixelType32, 100, 100);
  LabelRecord road = label(LabelRecord::KindRoadName, u"长江路");
  road.side = 1;
  drawer.Draw(*canvas, road, {50, 50}, nullptr, 1.0f);
  const Extent text = extentOf(*canvas, 0xFF0000FF);
  EXPECT_LT(text.x1 - text.x0, 10);
  EXPECT_GT(text.y1 - text.y0, 25);

  auto signCanvas = RasterCanvas::create(nullptr, ZGPixelType32, 100, 100);
  LabelRecord sign = label(LabelRecord::KindRoadSign, u"G3");
  sign.haloColor = 0xFF00AA00;
  drawer.Draw(*signCanvas, sign, {50, 50}, nullptr, 1.0f);
  EXPECT_EQ(signCanvas->pixel32(50, 50 - 7), 0xFF00AA00u);  // the plate in the halo colour

  auto tile = RasterCanvas::create(nullptr, ZGPixelType565, 20, 20);
  drawer.Draw(*tile, road, {10, 10}, nullptr, 1.0f);  // labels never go into 16-bit tiles
  // Three stacked characters and one sign text make four calls; the 565 canvas adds none.
  EXPECT_EQ(graphics.drawn, 4);
}
