/*
 * Draws simple shapes into small in-memory bitmaps and checks single pixels, with one composed
 * scene compared to a stored image. Drawing coordinates are in points and go through the current
 * transform, while pixelAt counts pixels from the top left, so at scale 2 point 10 is pixel 20.
 * Colour, clip, blend mode and shadow stay set on a context until changed or restored, so the
 * order of calls decides what each shape looks like.
 */
#include "platform/graphics/bitmap_context.hpp"

#include <gtest/gtest.h>

#include <numbers>

#include "golden.hpp"

namespace platform {
namespace {

TEST(BitmapContext, FormatsStoreWhatIsDrawn) {
  // RGB keeps no alpha, so untouched pixels read as opaque black, yet it takes 4 bytes a pixel.
  // AlphaOnly keeps coverage alone and reads back as white.
  struct Case {
    BitmapFormat format;
    Rgba8 inside;
    Rgba8 outside;
    int bytesPerPixel;
  } cases[] = {
      {BitmapFormat::PremultipliedRGBA, {255, 0, 0, 255}, {0, 0, 0, 0}, 4},
      {BitmapFormat::RGB, {255, 0, 0, 255}, {0, 0, 0, 255}, 4},
      {BitmapFormat::Gray, {77, 77, 77, 255}, {0, 0, 0, 255}, 1},  // luminance of pure red
      {BitmapFormat::AlphaOnly, {255, 255, 255, 255}, {0, 0, 0, 0}, 1},
  };
  for (const auto& c : cases) {
    auto context = BitmapContext::createWithPixels(8, 4, c.format);
    ASSERT_TRUE(context);
    context->setFillColor(Color::rgb255(255, 0, 0));
    context->fillRect({0, 0, 4, 4});
    EXPECT_EQ(context->pixelAt(1, 1), c.inside) << static_cast<int>(c.format);
    EXPECT_EQ(context->pixelAt(6, 1), c.outside) << static_cast<int>(c.format);
    // Rows are packed without padding: 8 × 4 pixels give 128 bytes at 4 bytes each and 32 at 1.
    EXPECT_EQ(context->packedPixels().size(), static_cast<size_t>(8 * 4 * c.bytesPerPixel));
  }
}

TEST(BitmapContext, RefusesEmptyAndOversizedBitmaps) {
  EXPECT_FALSE(BitmapContext::create({0, 10}));
  EXPECT_FALSE(BitmapContext::create({10, -1}));
  // The size is valid, but a scale of 0 leaves no pixels.
  EXPECT_FALSE(BitmapContext::create({10, 10}, 0));
  EXPECT_FALSE(BitmapContext::createWithPixels(100000, 100000, BitmapFormat::PremultipliedRGBA));
}

TEST(BitmapContext, TransformsSaveAndRestore) {
  auto c = BitmapContext::create({20, 20}, 2);  // 40 × 40 pixels
  // The scale is part of the starting transform, so later translations are in points.
  EXPECT_EQ(c->currentTransform(), AffineTransform::scaling(2, 2));
  c->save();
  c->translate(10, 0);
  c->setFillColor(Color::rgb255(0, 0, 255));
  c->fillRect({0, 0, 5, 5});  // pixels 20…29, 0…9
  c->restore();
  // The restore also undoes the translation: points 15 to 17 down are pixel rows 30 to 33, at the
  // left edge.
  c->fillRect({0, 15, 2, 2});  // colour restored to black
  EXPECT_EQ(c->pixelAt(25, 5), (Rgba8{0, 0, 255, 255}));
  EXPECT_EQ(c->pixelAt(5, 5).a, 0);
  EXPECT_EQ(c->pixelAt(1, 31), (Rgba8{0, 0, 0, 255}));

  // Flipped: y runs upwards from the bottom edge.
  auto f = BitmapContext::create({10, 10});
  f->flipVertically();
  // Two points up from the bottom edge are rows 8 and 9.
  f->fillRect({0, 0, 10, 2});
  EXPECT_EQ(f->pixelAt(5, 9).a, 255);
  EXPECT_EQ(f->pixelAt(5, 0).a, 0);

  // A quarter turn about the origin takes +x to +y.
  auto r = BitmapContext::create({10, 10});
  r->rotate(std::numbers::pi / 2);
  // The turn takes (x, y) to (-y, x), so this rectangle lands on x 0 to 4 and y 0 to 10: pixel (2,
  // 8) is inside, (8, 2) is not.
  r->fillRect({0, -4, 10, 4});
  EXPECT_EQ(r->pixelAt(2, 8).a, 255);
  EXPECT_EQ(r->pixelAt(8, 2).a, 0);
  r->restore();  // unbalanced: ignored
}

TEST(BitmapContext, ClipLimitsDrawing) {
  auto c = BitmapContext::create({10, 10});
  c->clipToRect({0, 0, 5, 10});
  c->fillRect({0, 0, 10, 10});
  EXPECT_EQ(c->pixelAt(2, 2).a, 255);
  EXPECT_EQ(c->pixelAt(7, 2).a, 0);
}

TEST(BitmapContext, BlendCopyReplacesNormalComposites) {
  auto c = BitmapContext::create({4, 4});
  c->setFillColor(Color::rgb255(255, 0, 0));
  c->fillRect({0, 0, 4, 4});
  c->setFillColor(Color::rgb255(0, 0, 255, 0.5));
  c->fillRect({0, 0, 2, 4});
  c->setBlendMode(BlendMode::Copy);
  c->fillRect({2, 0, 2, 4});
  // Normal mixes half blue with the red below and stays opaque; copy puts the half-transparent
  // blue in place of the red, alpha included, so no red is left.
  Rgba8 normal = c->pixelAt(0, 0), copy = c->pixelAt(3, 0);
  EXPECT_EQ(normal.a, 255);
  EXPECT_NEAR(normal.r, 128, 2);
  EXPECT_NEAR(normal.b, 128, 2);
  EXPECT_NEAR(copy.a, 128, 1);
  EXPECT_EQ(copy.r, 0);
}

TEST(BitmapContext, LinesDashesAndShadows) {
  auto c = BitmapContext::create({40, 10});
  c->setLineWidth(2);
  // Dashes cover x 0 to 4, 8 to 12 and so on, so x 6 falls in a gap; the stroke covers rows 4 and
  // 5.
  const double dash[] = {4, 4};
  c->setLineDash(0, dash);
  c->strokeLine({0, 5}, {40, 5});
  EXPECT_EQ(c->pixelAt(2, 5).a, 255);
  EXPECT_EQ(c->pixelAt(6, 5).a, 0) << "gap of the dash";
  EXPECT_EQ(c->pixelAt(2, 2).a, 0) << "line is two points wide";

  auto s = BitmapContext::create({30, 30});
  // Without blur, the square at 5 to 15 casts its shadow at 10 to 20: (17, 17) is shadow alone, at
  // half of 255.
  s->setShadow({5, 5}, 0, Color::rgb255(0, 0, 0, 0.5));
  s->setFillColor(Color::whiteColor());
  s->fillRect({5, 5, 10, 10});
  EXPECT_EQ(s->pixelAt(7, 7), (Rgba8{255, 255, 255, 255}));
  EXPECT_NEAR(s->pixelAt(17, 17).a, 128, 2) << "shadow below and to the right";
  EXPECT_EQ(s->pixelAt(3, 3).a, 0);

  // A shadowed drawing in copy mode leaves the rest of the bitmap alone.
  s->setBlendMode(BlendMode::Copy);
  // This square and its shadow, at x 25 to 29 and y 7 to 11, both miss (7, 7), so the first square
  // has to survive there.
  s->fillRect({20, 2, 4, 4});
  EXPECT_EQ(s->pixelAt(7, 7), (Rgba8{255, 255, 255, 255}));

  // A shape outside the bitmap still casts its shadow into it.
  auto outside = BitmapContext::create({30, 30});
  outside->setShadow({10, 0}, 0, Color::black());
  // The shape spans x -10 to -2, wholly outside; moved by 10, its shadow covers 0 to 8.
  outside->fillRect({-10, 5, 8, 8});
  EXPECT_EQ(outside->pixelAt(4, 8).a, 255);
  EXPECT_EQ(outside->pixelAt(12, 8).a, 0);

  auto blurred = BitmapContext::create({30, 30});
  blurred->setShadow({0, 0}, 6, Color::black());
  blurred->fillRect({10, 10, 10, 10});
  EXPECT_GT(blurred->pixelAt(8, 15).a, 0) << "a blurred shadow spreads outside the shape";
}

TEST(BitmapContext, PatternAndImages) {
  auto tile = BitmapContext::create({2, 2});
  tile->setFillColor(Color::rgb255(0, 255, 0));
  // One pixel of the 2 × 2 tile is filled, so the repeated pattern is green where x and y are both
  // even and clear elsewhere.
  tile->fillRect({0, 0, 1, 1});
  auto c = BitmapContext::create({8, 8});
  c->setFillPattern(tile->makeImage());
  c->fillRect({0, 0, 8, 8});
  EXPECT_EQ(c->pixelAt(4, 4).g, 255);
  EXPECT_EQ(c->pixelAt(5, 4).a, 0);

  auto dot = Image::withColor(Color::rgb255(255, 0, 255));
  auto d = BitmapContext::create({10, 10});
  d->drawImage(*dot, Rect(2, 2, 6, 6));
  EXPECT_EQ(d->pixelAt(5, 5), (Rgba8{255, 0, 255, 255}));
  EXPECT_EQ(d->pixelAt(1, 1).a, 0);
}

TEST(BitmapContext, ShapesMatchTheGolden) {
  auto c = BitmapContext::create({64, 48}, 2);
  c->setFillColor(Color::rgb255(245, 245, 245));
  c->fillRect({0, 0, 64, 48});
  c->setShadow({0, 1}, 2, Color::black().withAlpha(0.4));
  c->setFillColor(Color::rgb255(40, 120, 220));
  c->fillRoundedRect({4, 4, 36, 20}, 6);
  // The shadow would otherwise also fall from the ellipse and the strokes.
  c->clearShadow();
  c->setFillColor(Color::rgb255(230, 60, 50));
  c->fillEllipse({40, 8, 20, 20});
  c->setStrokeColor(Color::rgb255(30, 30, 30));
  c->setLineWidth(3);
  c->setLineJoin(LineJoin::Round);
  c->setLineCap(LineCap::Round);
  c->beginPath();
  c->moveTo({6, 42});
  c->lineTo({20, 30});
  c->lineTo({34, 42});
  // The arc runs from (42, 38) at angle pi to (54, 38) at angle 0, in the same path as the lines,
  // so one stroke draws both.
  c->addArc({48, 38}, 6, std::numbers::pi, 0, true);
  c->strokePath();
  EXPECT_TRUE(golden::matches(*c->makeImage(), "context_shapes"));
}

}  // namespace
}  // namespace platform
