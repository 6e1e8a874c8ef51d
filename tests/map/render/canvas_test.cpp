/*
 * Pins down the exact pixels that RasterCanvas and the blend functions produce. Most tests make a
 * small canvas, set its state (clip, pen, fill, dash or halo), draw once and read single pixels or
 * count the changed ones. Colours are 32-bit values with alpha in the top byte and red in the
 * lowest. A new 32-bit canvas reads as 0, but a 16-bit one has no alpha and reads as opaque black,
 * so the background passed to countPixels depends on the canvas kind.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "map/render/pixel_ops.hpp"
#include "map/render/raster_canvas.hpp"

namespace {

std::unique_ptr<RasterCanvas> canvas32(int w = 32, int h = 32) { return RasterCanvas::create(nullptr, ZGPixelType32, w, h); }
std::unique_ptr<RasterCanvas> canvas16(int w = 32, int h = 32) { return RasterCanvas::create(nullptr, ZGPixelType565, w, h); }

// Counts the pixels that differ from the background. colorAt widens 16-bit pixels to 32-bit
// colours, so the same count works for both kinds of canvas.
int countPixels(const RasterCanvas& canvas, uint32_t background) {
  int n = 0;
  for (int y = 0; y < canvas.height(); ++y) {
    for (int x = 0; x < canvas.width(); ++x) n += canvas.colorAt(x, y) != background;
  }
  return n;
}

// Copies the canvas row by row, so that two drawings can be compared whole instead of at chosen
// points.
std::vector<uint32_t> snapshot(const RasterCanvas& canvas) {
  std::vector<uint32_t> out;
  for (int y = 0; y < canvas.height(); ++y) {
    for (int x = 0; x < canvas.width(); ++x) out.push_back(canvas.colorAt(x, y));
  }
  return out;
}

}  // namespace

// Conversion cuts off low bits and does not spread them back, so white returns as F8FCF8; alpha is
// dropped and comes back as FF. For 0x00123456, red 0x56 becomes 10, green 0x34 becomes 13 and
// blue 0x12 becomes 2, which pack to 0x51A2 and expand to 0x50, 0x34 and 0x10.
TEST(RasterCanvasTest, Rgb565ConversionBothWays) {
  struct Case {
    uint32_t color;
    uint16_t pixel;
    uint32_t back;
  };
  const Case cases[] = {
      {0xFF000000, 0x0000, 0xFF000000}, {0xFFFFFFFF, 0xFFFF, 0xFFF8FCF8}, {0xFF0000FF, 0xF800, 0xFF0000F8},
      {0xFF00FF00, 0x07E0, 0xFF00FC00}, {0xFFFF0000, 0x001F, 0xFFF80000}, {0x00123456, 0x51A2, 0xFF103450},
      {0xFF07030F, 0x0800, 0xFF000008},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(colorToRgb565(c.color), c.pixel) << std::hex << c.color;
    EXPECT_EQ(rgb565ToColor(c.pixel), c.back) << std::hex << c.pixel;
  }
}

// Each channel moves by (source - destination) * (weight + 1) / 256, rounded down. At weight 127,
// going up from 0 adds 127, while going down from 255 takes away 128, because -127.5 floors to
// -128; both end at 0x7F.
TEST(RasterCanvasTest, BlendFormulaPerChannel) {
  struct Case {
    uint32_t destination, source, weight, expected;
  };
  const Case cases[] = {
      {0x11223344, 0xFFFFFFFF, 0, 0x11223344},    // weight 0 leaves the pixel
      {0x00000000, 0xFF804020, 255, 0xFF804020},  // full weight reaches the source
      {0xFF000000, 0xFFFFFFFF, 127, 0xFF7F7F7F},  // (127 + 1) / 256 of the way, floored
      {0xFFFFFFFF, 0xFF000000, 127, 0xFF7F7F7F},  // downward moves floor
      {0x80402010, 0x80402010, 200, 0x80402010},  // no change toward itself
      {0x00000000, 0xFFFFFFFF, 63, 0x3F3F3F3F},   // alpha moves too
  };
  for (const auto& c : cases) {
    EXPECT_EQ(blend32(c.destination, c.source, c.weight), c.expected) << std::hex << c.destination << " " << c.source;
  }
  // 16-bit blending uses 5-bit weights, (a + 1) / 8 of 32.
  EXPECT_EQ(blend565(0x0000, 0xFFFF, 0), 0x0000);
  EXPECT_EQ(blend565(0x0000, 0xFFFF, 6), 0x0000);   // (6 + 1) / 8 = 0
  // With a weight of 1 in 32, 31 / 32 floors to 0 for red and blue while 63 / 32 gives 1 for
  // green, so the result is 0x0020.
  EXPECT_EQ(blend565(0x0000, 0xFFFF, 7), 0x0000 | (31 * 1 >> 5) << 11 | (63 * 1 >> 5) << 5 | (31 * 1 >> 5));
  EXPECT_EQ(blend565(0x0000, 0xFFFF, 255), 0xFFFF);
  EXPECT_EQ(blend565(0x0000, 0xF800, 127), 0x7800);  // 16 of 32: red 31 -> 15
}

// The 32-bit bitmap path has a special rule for a destination pixel of exactly 0: it takes the
// source unblended, even at alpha 0. Opaque black is not 0, so the third pixel stays as it was.
TEST(RasterCanvasTest, BitmapAlphaZeroKeepsPixelsButFillsEmptyOnes) {
  auto canvas = canvas32(4, 1);
  auto source = ZGBitmap::create(nullptr, ZGPixelType32, 4, 1);
  for (int x = 0; x < 4; ++x) source->row32(0)[x] = 0x00336699;  // alpha 0
  source->row32(0)[3] = 0x80FFFFFF;
  canvas->bitmap().row32(0)[0] = 0xFF102030;
  canvas->bitmap().row32(0)[2] = 0xFF000000;
  canvas->bitmap().row32(0)[3] = 0xFF000000;
  canvas->drawBitmap(*source, 0, 0);
  EXPECT_EQ(canvas->pixel32(0, 0), 0xFF102030u);  // non-zero destination unchanged
  EXPECT_EQ(canvas->pixel32(1, 0), 0x00336699u);  // zero destination takes the source as it is
  EXPECT_EQ(canvas->pixel32(2, 0), 0xFF000000u);
  // The source alpha serves as the weight and is blended as well: 0x80 gives 129 / 256, which
  // turns opaque black into 0xBF808080.
  EXPECT_EQ(canvas->pixel32(3, 0), blend32(0xFF000000, 0x80FFFFFF, 0x80));
}

// The draws onto the 16-bit pixel build on each other: the 8-bit bitmap has to leave the red
// written just before it.
TEST(RasterCanvasTest, BitmapPixelKindPairs) {
  auto source32 = ZGBitmap::create(nullptr, ZGPixelType32, 1, 1);
  source32->row32(0)[0] = 0xFF0000FF;
  auto source16 = ZGBitmap::create(nullptr, ZGPixelType565, 1, 1);
  source16->row16(0)[0] = 0x07E0;
  auto source8 = ZGBitmap::create(nullptr, ZGPixelType8, 1, 1);
  source8->rows[0][0] = 0xFF;

  auto c16 = canvas16(1, 1);
  c16->drawBitmap(*source16, 0, 0);
  EXPECT_EQ(c16->pixel16(0, 0), 0x07E0);  // copied
  c16->drawBitmap(*source32, 0, 0);
  EXPECT_EQ(c16->pixel16(0, 0), 0xF800);  // opaque source reaches its colour
  c16->drawBitmap(*source8, 0, 0);
  EXPECT_EQ(c16->pixel16(0, 0), 0xF800);  // other kinds draw nothing

  auto c32 = canvas32(1, 1);
  c32->drawBitmap(*source16, 0, 0);
  EXPECT_EQ(c32->pixel32(0, 0), 0xFF00FC00u);  // written opaque
}

// Clip and rectangle corners are both inclusive, so 4 to 7 is four pixels and gives 16 in all. The
// rectangle from -5 to 1 keeps columns and rows 0 and 1, which is 4 pixels. A rectangle with
// swapped corners is put in order, but a clip with swapped corners is taken as empty.
TEST(RasterCanvasTest, FillRectIsCutToTheClipRectangle) {
  struct Case {
    std::array<int, 4> clip;
    std::array<int, 4> rect;
    int expected;
  };
  const Case cases[] = {
      {{0, 0, 31, 31}, {0, 0, 31, 31}, 32 * 32},
      {{4, 4, 7, 7}, {0, 0, 31, 31}, 16},
      {{-10, -10, 100, 100}, {-5, -5, 1, 1}, 4},  // clip beyond the canvas is cut to it
      {{10, 10, 5, 5}, {0, 0, 31, 31}, 0},        // crossed clip: empty
      {{0, 0, 31, 31}, {3, 3, 1, 1}, 9},          // corners in either order
  };
  for (const auto& c : cases) {
    auto canvas = canvas16();
    canvas->setClip(c.clip[0], c.clip[1], c.clip[2], c.clip[3]);
    canvas->setFillColor(0xFFFFFFFF);
    canvas->fillRect(c.rect[0], c.rect[1], c.rect[2], c.rect[3]);
    EXPECT_EQ(countPixels(*canvas, 0xFF000000), c.expected);
  }
}

// The limit applies to the sum of the runs, not to how many there are. A pattern that is too long
// leaves the canvas in solid mode, and an empty one turns dashing off again.
TEST(RasterCanvasTest, DashPatternOver64PixelsDrawsSolid) {
  const uint8_t tooLong[] = {40, 25};  // 65
  const uint8_t fits[] = {40, 24};     // 64
  auto solid = canvas32(80, 8);
  solid->setPen(0xFFFFFFFF, 2);
  solid->drawSegment(2, 4, 78, 4, 0);

  auto dashed = canvas32(80, 8);
  dashed->setPen(0xFFFFFFFF, 2);
  dashed->setLineMode(CanvasLineDashed, tooLong);
  EXPECT_FALSE(dashed->isDashing());
  dashed->drawSegment(2, 4, 78, 4, 0);
  EXPECT_EQ(snapshot(*dashed), snapshot(*solid));

  dashed->setLineMode(CanvasLineDashed, fits);
  EXPECT_TRUE(dashed->isDashing());
  dashed->setLineMode(CanvasLineDashed, {});
  EXPECT_FALSE(dashed->isDashing());
}

// Four on and four off make a period of 8, so 40 columns hold five periods: 20 pixels drawn and 20
// left empty. Column 1 lies in the first dash and column 5 in the first gap.
TEST(RasterCanvasTest, DashedLineLeavesGaps) {
  const uint8_t runs[] = {4, 4};
  auto canvas = canvas32(40, 8);
  canvas->setPen(0xFFFFFFFF, 2);
  canvas->setLineMode(CanvasLineDashed, runs);
  canvas->drawSegment(0, 4, 40, 4, 0);
  int on = 0, off = 0;
  for (int x = 0; x < 40; ++x) (canvas->pixel32(x, 4) == 0xFFFFFFFF ? on : off)++;
  EXPECT_EQ(on, 20);
  EXPECT_EQ(off, 20);
  EXPECT_EQ(canvas->pixel32(1, 4), 0xFFFFFFFFu);
  EXPECT_EQ(canvas->pixel32(5, 4), 0u);
}

// Runs that add up to 0 give no length to repeat, so the pattern is dropped and the line must
// match a solid one pixel for pixel.
TEST(RasterCanvasTest, DashPatternOfZerosDrawsSolid) {
  auto solid = canvas32(40, 8);
  solid->setPen(0xFFFFFFFF, 2);
  solid->drawSegment(2, 4, 38, 4, 0);
  const std::vector<uint8_t> patterns[] = {{0}, {0, 0}, {0, 0, 0, 0, 0}};
  for (const auto& runs : patterns) {
    auto dashed = canvas32(40, 8);
    dashed->setPen(0xFFFFFFFF, 2);
    dashed->setLineMode(CanvasLineDashed, runs);
    EXPECT_FALSE(dashed->isDashing()) << runs.size();
    dashed->drawSegment(2, 4, 38, 4, 0);
    EXPECT_EQ(snapshot(*dashed), snapshot(*solid)) << runs.size();
  }
}

TEST(RasterCanvasTest, DashedLineToTheClipEdgeDrawsTheLastColumn) {
  // Runs of 4 from x = 0: columns 16..19 are on, so the edge column 19 must be drawn.
  const uint8_t runs[] = {4, 4};
  // Both cases end at column 19, once through the inclusive clip rectangle and once through a
  // canvas 20 pixels wide, while the segment itself runs on to 40.
  struct Case {
    const char* name;
    int canvasWidth;
    bool clipped;
  };
  for (const Case c : {Case{"clip rectangle", 40, true}, Case{"canvas edge", 20, false}}) {
    auto canvas = canvas32(c.canvasWidth, 8);
    if (c.clipped) canvas->setClip(0, 0, 19, 7);
    canvas->setPen(0xFFFFFFFF, 2);
    canvas->setLineMode(CanvasLineDashed, runs);
    canvas->drawSegment(0, 4, 40, 4, 0);
    EXPECT_EQ(canvas->pixel32(19, 4), 0xFFFFFFFFu) << c.name;
    EXPECT_EQ(canvas->pixel32(18, 4), 0xFFFFFFFFu) << c.name;
    // Column 20 exists only on the wider canvas, so only there can the test look past the edge.
    if (c.clipped) {
      EXPECT_EQ(canvas->pixel32(20, 4), 0u) << c.name;
    }
  }
}

// Round caps are requested on purpose: a segment without length has no direction, and it must not
// leave a dot even at width 20.
TEST(RasterCanvasTest, ZeroLengthSegmentDrawsNothing) {
  for (const int width : {0, 1, 5, 20}) {
    auto canvas = canvas32();
    canvas->setPen(0xFFFFFFFF, width);
    canvas->drawSegment(10, 10, 10, 10, CanvasRoundStart | CanvasRoundEnd);
    EXPECT_EQ(countPixels(*canvas, 0), 0) << width;
  }
  // Clipped away entirely, too.
  auto canvas = canvas32();
  canvas->setPen(0xFFFFFFFF, 3);
  canvas->drawSegment(-50, -50, -40, -45, CanvasRoundEnd);
  EXPECT_EQ(countPixels(*canvas, 0), 0);
}

// Width 6 around y = 10 reaches three pixels each way, so rows 7 to 12 are covered. The empty rows
// are checked at 4 and 14, a little away from the edge. A cap of radius 3 at x = 10 reaches x = 8,
// but (7, 7) is about 4.2 from the end point and stays empty.
TEST(RasterCanvasTest, ThickLineCoversItsWidthAndRoundCapsReachBeyondTheEnds) {
  auto flat = canvas32(40, 20);
  flat->setPen(0xFFFFFFFF, 6);
  flat->drawSegment(10, 10, 30, 10, 0);
  EXPECT_EQ(flat->pixel32(20, 7), 0xFFFFFFFFu);
  EXPECT_EQ(flat->pixel32(20, 12), 0xFFFFFFFFu);
  EXPECT_EQ(flat->pixel32(20, 4), 0u);
  EXPECT_EQ(flat->pixel32(20, 14), 0u);
  EXPECT_EQ(flat->pixel32(8, 10), 0u);  // flat ends stop at the end points

  auto round = canvas32(40, 20);
  round->setPen(0xFFFFFFFF, 6);
  round->drawSegment(10, 10, 30, 10, CanvasRoundStart | CanvasRoundEnd);
  EXPECT_NE(round->pixel32(8, 10), 0u);
  EXPECT_NE(round->pixel32(31, 10), 0u);
  EXPECT_EQ(round->pixel32(7, 7), 0u);  // a cap, not a square end
}

// The centre line at y = -2 misses the canvas, but half the width of 8 reaches down to y = 2.
// Clipping the bare centre line to the canvas would lose rows 0 and 1.
TEST(RasterCanvasTest, LineJustOutsideTheCanvasStillShowsItsEdge) {
  auto canvas = canvas32(20, 20);
  canvas->setPen(0xFFFFFFFF, 8);
  canvas->drawSegment(-10, -2, 30, -2, 0);
  EXPECT_NE(canvas->pixel32(10, 0), 0u);
  EXPECT_NE(canvas->pixel32(10, 1), 0u);
  EXPECT_EQ(canvas->pixel32(10, 3), 0u);
}

// The points (5, 5) and (20, 5) are equally far below the top edge; only the one in the corner may
// stay empty.
TEST(RasterCanvasTest, RoundedRectangleKeepsCornersOut) {
  auto canvas = canvas32(40, 40);
  canvas->setFillColor(0xFFFFFFFF);
  canvas->fillRoundRect(4, 4, 36, 36, 10, 10);
  EXPECT_EQ(canvas->pixel32(20, 20), 0xFFFFFFFFu);
  EXPECT_EQ(canvas->pixel32(5, 5), 0u);
  EXPECT_EQ(canvas->pixel32(34, 34), 0u);
  EXPECT_EQ(canvas->pixel32(20, 5), 0xFFFFFFFFu);
}

// The atlas is a strip of square icons as high as the bitmap, so 8 x 4 holds indexes 0 and 1. An
// index of 2 or -1 must draw nothing rather than read outside the strip.
TEST(RasterCanvasTest, IconIndexAtTheIconCountDrawsNothing) {
  auto atlas = ZGBitmap::create(nullptr, ZGPixelType32, 8, 4);  // two icons of 4
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) atlas->row32(y)[x] = x < 4 ? 0xFF0000FF : 0xFF00FF00;
  }
  auto canvas = canvas32(10, 10);
  canvas->drawIcon(*atlas, 5, 5, 2);
  EXPECT_EQ(countPixels(*canvas, 0), 0);
  canvas->drawIcon(*atlas, 5, 5, -1);
  EXPECT_EQ(countPixels(*canvas, 0), 0);
  canvas->drawIcon(*atlas, 5, 5, 1);
  EXPECT_EQ(countPixels(*canvas, 0), 16);
  EXPECT_EQ(canvas->pixel32(3, 3), 0xFF00FF00u);  // centred: top-left at (5 - 2, 5 - 2)
  EXPECT_EQ(canvas->pixel32(6, 6), 0xFF00FF00u);
}

// Corners are copied pixel for pixel and the middle is filled from the first column or row after
// the corner. A corner size below 1, or one not smaller than the bitmap, falls back to half the
// smaller size: min(6, 20) / 2 = 3. Width and height are checked independently, as 1 by 4 shows.
TEST(RasterCanvasTest, NinePatchCornerDefaults) {
  // A 6 x 6 bitmap whose rows are numbered in red and columns in green.
  auto patch = ZGBitmap::create(nullptr, ZGPixelType32, 6, 6);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 6; ++x) patch->row32(y)[x] = 0xFF000000u | uint32_t(x * 10) << 8 | uint32_t(y * 10);
  }
  struct Case {
    int cornerWidth, cornerHeight;
    int expectedCornerWidth, expectedCornerHeight;
  };
  const Case cases[] = {
      {2, 2, 2, 2},
      {0, 0, 3, 3},    // below 1: half of the smaller of bitmap (6) and rectangle (20)
      {6, 7, 3, 3},    // not smaller than the bitmap: the same default
      {1, 4, 1, 4},
  };
  for (const auto& c : cases) {
    auto canvas = canvas32(20, 20);
    const int destination[4] = {0, 0, 20, 20};
    canvas->drawNinePatch(*patch, destination, c.cornerWidth, c.cornerHeight);
    // Undoes the numbering in the patch: the green byte divided by 10 is the source column, and
    // the red byte divided by 10 the source row.
    auto sourceColumn = [&](int x) { return int(canvas->pixel32(x, 10) >> 8 & 0xFF) / 10; };
    auto sourceRow = [&](int y) { return int(canvas->pixel32(10, y) & 0xFF) / 10; };
    for (int x = 0; x < c.expectedCornerWidth; ++x) EXPECT_EQ(sourceColumn(x), x);
    EXPECT_EQ(sourceColumn(c.expectedCornerWidth), c.expectedCornerWidth);  // the middle column
    // The last pixel of the middle shows the same source column as the first, so one column is
    // repeated rather than the whole middle stretched. With a corner of 2, canvas columns 2 and 17
    // both show source column 2.
    EXPECT_EQ(sourceColumn(19 - c.expectedCornerWidth), c.expectedCornerWidth);
    EXPECT_EQ(sourceColumn(19), 5);
    for (int y = 0; y < c.expectedCornerHeight; ++y) EXPECT_EQ(sourceRow(y), y);
    EXPECT_EQ(sourceRow(10), c.expectedCornerHeight);
    EXPECT_EQ(sourceRow(19), 5);
  }
  // Only 32-bit onto 32-bit.
  auto c16 = canvas16(20, 20);
  const int destination[4] = {0, 0, 20, 20};
  c16->drawNinePatch(*patch, destination, 2, 2);
  EXPECT_EQ(countPixels(*c16, 0xFF000000), 0);
}

// A single fully covered pixel in the centre makes the halo's reach visible: one step of dilation
// fills the 3 x 3 around it and no more.
TEST(RasterCanvasTest, TextCoverageWithHalo) {
  std::vector<uint8_t> pixels(9 * 9, 0);
  pixels[4 * 9 + 4] = 255;
  ZGTextBitmap coverage{9, 9, 9, pixels.data()};
  auto canvas = canvas32(9, 9);
  canvas->setTextColor(0xFF0000FF);
  canvas->drawTextCoverage(coverage, 0, 0);
  EXPECT_EQ(canvas->pixel32(4, 4), 0xFF0000FFu);
  EXPECT_EQ(canvas->pixel32(3, 4), 0u);  // no halo, no text: untouched (no zero-destination rule)

  auto haloed = canvas32(9, 9);
  haloed->setTextColor(0xFF0000FF);
  haloed->setHalo(true, 0xFFFFFFFF);
  haloed->drawTextCoverage(coverage, 0, 0);
  EXPECT_EQ(haloed->pixel32(4, 4), 0xFF0000FFu);
  EXPECT_EQ(haloed->pixel32(3, 3), 0xFFFFFFFFu);  // dilated once: the 3 x 3 neighbourhood
  EXPECT_EQ(haloed->pixel32(2, 4), 0u);
  // Switching the halo off also clears its colour, whatever colour is passed along.
  haloed->setHalo(false, 0xFFFFFFFF);
  EXPECT_EQ(haloed->haloColor(), 0u);

  auto twice = canvas32(9, 9);
  twice->setHalo(true, 0xFFFFFFFF);
  // The last argument is the number of dilation steps. Two steps reach (2, 4), which a single step
  // left empty above.
  twice->drawTextCoverage(coverage, 0, 0, 2);
  EXPECT_EQ(twice->pixel32(2, 4), 0xFFFFFFFFu);

  auto c16 = canvas16(9, 9);
  c16->drawTextCoverage(coverage, 0, 0);
  EXPECT_EQ(countPixels(*c16, 0xFF000000), 0);  // 32-bit canvases only
}

// The first triangle ends at x = -5, so nothing of it may leak into column 0. The square's corners
// are at a million, while a signed 16.16 number ends just below 32,768.
TEST(RasterCanvasTest, PolygonOutsideTheClipIsSkippedAndHugeOnesAreCut) {
  auto canvas = canvas16();
  canvas->setFillColor(0xFFFFFFFF);
  const CanvasPoint left[] = {{-20, 0}, {-5, 0}, {-5, 10}};
  canvas->fillPolygon(left);
  EXPECT_EQ(countPixels(*canvas, 0xFF000000), 0);
  // Far beyond 16.16 range: cut to the canvas first, still filled exactly.
  const CanvasPoint huge[] = {{-1000000, -1000000}, {1000000, -1000000}, {1000000, 1000000}, {-1000000, 1000000}};
  canvas->fillPolygon(huge);
  EXPECT_EQ(countPixels(*canvas, 0xFF000000), 32 * 32);
}

// An 8-bit canvas and one of zero width are refused with a null pointer.
TEST(RasterCanvasTest, UnsupportedPixelKindsAreRefused) {
  EXPECT_EQ(RasterCanvas::create(nullptr, ZGPixelType8, 4, 4), nullptr);
  EXPECT_EQ(RasterCanvas::create(nullptr, ZGPixelType32, 0, 4), nullptr);
  std::vector<uint16_t> buffer(16, 0x1234);
  // Given a buffer, the canvas works in the caller's memory and does not own it, so the buffer has
  // to outlive the canvas. Creating it does not clear the pixels: 0x1234 is still there. The 16
  // values are exactly 4 x 4, with no padding between rows.
  auto borrowed = RasterCanvas::create(reinterpret_cast<uint8_t*>(buffer.data()), ZGPixelType565, 4, 4);
  ASSERT_NE(borrowed, nullptr);
  EXPECT_FALSE(borrowed->bitmap().ownsPixels);
  EXPECT_EQ(borrowed->pixel16(3, 3), 0x1234);
}

// Triangles inside the canvas's direct 16.16 range but thousands of pixels across: the edge
// position at the first visible row is a product of two such distances.
TEST(RasterCanvasTest, FarReachingTrianglesFillExactly) {
  struct Case {
    const char* name;
    std::array<CanvasPoint, 3> points;
    int expectedPixels;
  };
  // In the first case the long side drops 13,820 rows to reach row 0 and spans 23,804 columns.
  // Their product, about 329 million, still fits in 32 bits, but not once it is scaled by 65,536
  // for 16.16. In the second case the long side is x + y = 1180, and the canvas's far corner only
  // reaches 64 + 48 = 112, so all 3072 pixels are inside.
  const Case cases[] = {
      // The long side passes some 13,500 pixels left of the canvas: nothing to fill.
      {"beside", {{{9984, -13820}, {-13820, -13820}, {-13820, 164}}}, 0},
      // The long side passes far right and below: the whole canvas is inside.
      {"around", {{{-13820, -13820}, {15000, -13820}, {-13820, 15000}}}, 64 * 48},
  };
  for (const auto& c : cases) {
    auto canvas = canvas32(64, 48);
    canvas->setFillColor(0xFFFFFFFF);
    canvas->fillPolygon(c.points);
    EXPECT_EQ(countPixels(*canvas, 0), c.expectedPixels) << c.name;
  }
}
