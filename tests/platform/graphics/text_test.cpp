/*
 * Checks fonts, text measurement, line breaking and drawing. Measurement is tested largely by
 * relations, such as a wrapped height against that of a single line, with a few fixed numbers from
 * font metrics and the one-em width of Chinese characters. The measuring calls take either a box,
 * which allows several lines, or a plain width, which means one line. Drawn text is read back
 * pixel by pixel from a bitmap context or compared with a stored picture.
 */
#include "platform/graphics/text.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "golden.hpp"
#include "platform/graphics/attributed_string.hpp"

namespace platform {
namespace {

TEST(Font, NamedFontsMapToInstalledFaces) {
  for (const char* name : {"Helvetica", "Helvetica-Bold", "STHeitiSC-Medium"}) {
    auto font = Font::named(name, 14);
    ASSERT_TRUE(font) << name;
    // The font reports the name asked for, whichever installed face stands behind it.
    EXPECT_EQ(font->fontName(), name);
    EXPECT_EQ(font->pointSize(), 14);
    EXPECT_GT(font->lineHeight(), 14) << name;
    EXPECT_LT(font->lineHeight(), 14 * 1.6) << name;
    // The descender is measured from the baseline with up as positive, so it is negative.
    EXPECT_LT(font->descender(), 0) << name;
  }
  EXPECT_FALSE(Font::named("NoSuchFont-Regular", 12));
  EXPECT_TRUE(Font::boldSystemFont(12)->isBold());
  EXPECT_EQ(Font::systemFont(0)->pointSize(), 12) << "a size of 0 means the default size";
  EXPECT_EQ(Font::systemFont(12)->withSize(20)->pointSize(), 20);
}

TEST(Font, GlyphAdvancesAreTheFacesOwn) {
  auto bold = Font::named("Helvetica-Bold", 20);
  auto regular = Font::named("Helvetica", 20);
  double w = bold->advanceOfCharacter(U'W'), i = bold->advanceOfCharacter(U'i');
  EXPECT_GT(w, i);
  // Helvetica metrics: bold "W" is 0.944 em, regular "a" 0.556 em.
  EXPECT_NEAR(w, 0.944 * 20, 0.05);
  // 0.556 × 20 = 11.12 points; the margin of 0.05 would not accept an advance rounded to a whole
  // point.
  EXPECT_NEAR(regular->advanceOfCharacter(U'a'), 0.556 * 20, 0.05);
  EXPECT_EQ(bold->advanceOfCharacter(U'\u0001'), 0) << "control characters have no glyph";
  const char32_t text[] = {U'a', U'b'};
  auto advances = regular->advancesOfCharacters(text);
  ASSERT_EQ(advances.size(), 2u);
  EXPECT_EQ(advances[0], regular->advanceOfCharacter(U'a'));
}

TEST(TextMeasure, LatinAndChineseAreStable) {
  auto font = Font::systemFont(15);
  struct Case {
    const char* text;
  } cases[] = {{"Tiananmen Square"}, {"北京市海淀区中关村"}, {"中关村 Zhongguancun 3号"}};
  for (const auto& c : cases) {
    Size first = sizeOfText(c.text, *font);
    // Without the purge the second measurement could come from the cache and would prove nothing
    // about computing it again.
    purgeTextMeasurementCache();
    Size again = sizeOfText(c.text, *Font::systemFont(15));
    EXPECT_EQ(first, again) << c.text;
    EXPECT_GT(first.width, 0);
    EXPECT_GE(first.height, font->lineHeight() - 0.01) << c.text;
  }
  // Every line is the font's line height, whatever script or mix of fallback faces it holds.
  for (const char* text : {"Ag", "北京", "大街27号", "中关村 Zhongguancun 3号"}) {
    EXPECT_DOUBLE_EQ(sizeOfText(text, *font).height, font->lineHeight()) << text;
  }
  // Chinese characters are one em wide each.
  EXPECT_NEAR(sizeOfText("北京市海淀区", *font).width, 6 * 15, 0.01);
  // Empty text has no height either, not one line's.
  EXPECT_EQ(sizeOfText("", *font), (Size{0, 0}));
}

TEST(TextMeasure, WrapsWithinAWidth) {
  auto font = Font::systemFont(14);
  struct Case {
    const char* text;
    LineBreakMode mode;
  } cases[] = {
      {"The quick brown fox jumps over the lazy dog near the river bank", LineBreakMode::WordWrapping},
      {"The quick brown fox jumps over the lazy dog near the river bank", LineBreakMode::CharWrapping},
      {"北京市海淀区中关村大街二十七号中关村大厦北京市海淀区", LineBreakMode::WordWrapping},
      {"Supercalifragilisticexpialidociousandthensomemoreletters", LineBreakMode::WordWrapping},
  };
  for (const auto& c : cases) {
    double single = sizeOfText(c.text, *font).height;
    // A height of 10000 leaves the width as the one limit that matters here. The long word has no
    // space to break at, so word wrapping has to split it to stay within 100.
    Size wrapped = sizeOfText(c.text, *font, Size{100, 10000}, c.mode);
    EXPECT_LE(wrapped.width, 100) << c.text;
    EXPECT_GT(wrapped.height, 2.5 * single) << c.text << ": wrapped onto several lines";
    EXPECT_EQ(wrapped, sizeOfText(c.text, *font, Size{100, 10000}, c.mode)) << "stable";
  }
}

TEST(TextMeasure, HeightLimitCountsOnlyLinesThatFit) {
  auto font = Font::systemFont(14);
  double line = sizeOfText("Ag", *font).height;
  // Two lines of text in a box tall enough for three give two lines' height.
  Size two = sizeOfText("first line words second line", *font, Size{110, line * 3 + 1});
  EXPECT_NEAR(two.height, 2 * line, 0.5);
  // A box for one and a half lines holds one line, truncated or not.
  for (LineBreakMode mode : {LineBreakMode::WordWrapping, LineBreakMode::TruncatingTail, LineBreakMode::Clipping}) {
    // Just whole lines count: a height of 1.5 lines has room for one, and the text left over adds
    // nothing, whether the mode wraps, truncates or clips.
    Size one = sizeOfText("first line words second line words third line", *font, Size{110, line * 1.5}, mode);
    EXPECT_NEAR(one.height, line, 0.5) << static_cast<int>(mode);
    EXPECT_LE(one.width, 110);
  }
  // A box lower than one line still reports one line.
  EXPECT_NEAR(sizeOfText("word", *font, Size{100, 1}).height, line, 0.5);
}

TEST(TextMeasure, LineBreaksInTheText) {
  auto font = Font::systemFont(14);
  double line = font->lineHeight();
  Size two = sizeOfText("first\nsecond line", *font);
  EXPECT_NEAR(two.height, 2 * line, 0.01);
  // The widest line sets the width.
  EXPECT_EQ(two.width, sizeOfText("second line", *font).width);
  // A plain width in place of a size asks for a single line. The expected size is that of the
  // first word alone, so the text after the break adds neither width nor height.
  EXPECT_EQ(sizeOfText("first\nsecond line", *font, 200.0, LineBreakMode::TruncatingTail),
            sizeOfText("first", *font))
      << "one line shows the text up to its first line break";
}

TEST(TextMeasure, ForWidthIsOneLineNeverWider) {
  auto font = Font::systemFont(14);
  const char* text = "A long label that certainly does not fit in eighty points";
  double line = sizeOfText("Ag", *font).height;
  for (LineBreakMode mode : {LineBreakMode::WordWrapping, LineBreakMode::CharWrapping, LineBreakMode::Clipping,
                             LineBreakMode::TruncatingHead, LineBreakMode::TruncatingTail,
                             LineBreakMode::TruncatingMiddle}) {
    Size size = sizeOfText(text, *font, 80.0, mode);
    EXPECT_LE(size.width, 80) << static_cast<int>(mode);
    // The lower bound rules out a result that drops nearly all of the text instead of filling the
    // line.
    EXPECT_GT(size.width, 40) << static_cast<int>(mode);
    EXPECT_NEAR(size.height, line, 0.5) << static_cast<int>(mode);
  }
  EXPECT_EQ(sizeOfText("short", *font, 80.0, LineBreakMode::TruncatingTail), sizeOfText("short", *font));
}

TEST(TextDraw, EightBitCoverageWhereTheGlyphsAre) {
  auto font = Font::named("Helvetica-Bold", 20);
  // White text on a one-channel bitmap makes a pixel's value its glyph coverage, read here through
  // r.
  auto context = BitmapContext::createWithPixels(120, 30, BitmapFormat::Gray);
  context->setFillColor(Color::whiteColor());
  Size drawn = drawText(*context, "HH 北京", Point{4, 2}, *font);
  EXPECT_GT(drawn.width, 50);
  // The left stem of the first "H" starts a little after x = 4.
  int covered = 0, outside = 0;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 120; ++x) {
      uint8_t v = context->pixelAt(x, y).r;
      // The box is the reported size with one pixel more on the right and bottom for softened
      // glyph edges. Ink outside counts from the faintest value, while ink inside has to pass 128.
      bool inBox = x >= 4 && x < 4 + drawn.width + 1 && y >= 2 && y < 2 + drawn.height + 1;
      if (v > 128 && inBox) ++covered;
      if (v > 0 && !inBox) ++outside;
    }
  }
  EXPECT_GT(covered, 150);
  EXPECT_EQ(outside, 0);
  int stemX = -1;
  // The loop stops at the first strongly covered pixel of row 15, taken as the left stem. If there
  // is none, stemX stays -1 and the lower bound below fails.
  for (int x = 0; x < 20 && stemX < 0; ++x) {
    if (context->pixelAt(x, 15).r > 200) stemX = x;
  }
  EXPECT_GE(stemX, 5);
  EXPECT_LE(stemX, 8);
  EXPECT_EQ(context->pixelAt(2, 15).r, 0);
}

TEST(TextDraw, StrokeFillShadowAndAlignment) {
  auto font = Font::systemFont(16);
  auto c = BitmapContext::create({120, 40}, 2);
  c->setFillColor(Color::rgb255(250, 250, 250));
  c->fillRect({0, 0, 120, 40});
  c->setTextDrawingMode(TextDrawingMode::Stroke);
  c->setStrokeColor(Color::whiteColor());
  // The stroke straddles the outline, and the fill drawn next at the same point covers its inner
  // half, leaving about one point of white around the text.
  c->setLineWidth(2);
  c->setLineJoin(LineJoin::Round);
  drawText(*c, "500米", Point{4, 2}, *font);
  c->setTextDrawingMode(TextDrawingMode::Fill);
  c->setFillColor(Color::black());
  drawText(*c, "500米", Point{4, 2}, *font);
  c->setShadow({0, -1}, 0, Color::black());
  c->setFillColor(Color::rgb255(255, 120, 0));
  drawTextLine(*c, "Centred", Rect(0, 20, 120, 20), *font, LineBreakMode::TruncatingTail, TextAlignment::Center);
  // The bitmap is 240 × 80 = 19200 pixels, so 0.01 lets up to 192 of them differ by more than 40
  // in a channel.
  EXPECT_TRUE(golden::matches(*c->makeImage(), "text_modes", {40, 0.01}));

  // Right alignment puts the ink against the right edge of the rectangle.
  auto r = BitmapContext::create({100, 20});
  drawText(*r, "ab", Rect(0, 0, 100, 20), *font, LineBreakMode::WordWrapping, TextAlignment::Right);
  int rightmost = -1;
  // Columns run from left to right in the outer loop, so the last assignment holds the rightmost
  // inked column.
  for (int x = 0; x < 100; ++x) {
    for (int y = 0; y < 20; ++y) {
      if (r->pixelAt(x, y).a > 0) rightmost = x;
    }
  }
  EXPECT_GE(rightmost, 95);
}

TEST(AttributedText, RunsOfFontAndColourAreMeasuredAndDrawn) {
  AttributedString text("在 中关村 周边搜索");
  // Counted in characters, not UTF-8 bytes: 1 + 1 + 3 + 1 + 4. The calls below take a start and a
  // length, so (2, 3) is the middle word, and (0, 2) and (5, 5) are the text on either side.
  EXPECT_EQ(text.length(), 10u);
  text.setForegroundColor(2, 3, Color::rgb255(255, 0, 0));
  text.setFont(2, 3, Font::boldSystemFont(20));
  text.setFont(0, 2, Font::systemFont(14));
  text.setFont(5, 5, Font::systemFont(14));
  Size size = sizeOfAttributedString(text, {300, 100});
  // Three characters at 20 and five at 14 make 130, and the two spaces bring the width above that.
  EXPECT_GT(size.width, 3 * 20 + 5 * 14);
  EXPECT_LT(size.width, 300);

  auto c = BitmapContext::create({300, 40});
  Size drawn = drawAttributedString(*c, text, Rect(0, 0, 300, 40));
  EXPECT_EQ(drawn, size);
  int red = 0, black = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 300; ++x) {
      Rgba8 p = c->pixelAt(x, y);
      if (p.a > 200 && p.r > 200 && p.g < 50) ++red;
      // The runs that were given no colour are expected in black.
      if (p.a > 200 && p.r < 50 && p.g < 50) ++black;
    }
  }
  EXPECT_GT(red, 50);
  EXPECT_GT(black, 50);

  ParagraphStyle spaced;
  spaced.lineSpacing = 10;
  AttributedString two("one two three four five six seven", {Font::systemFont(14), std::nullopt, spaced});
  AttributedString tight("one two three four five six seven", {Font::systemFont(14), std::nullopt, std::nullopt});
  // Spacing goes between lines, so n lines add 10 × (n - 1): three lines would add 20. The line
  // count n is the tight height divided by the line height, rounded.
  EXPECT_NEAR(sizeOfAttributedString(two, {80, 1000}).height - sizeOfAttributedString(tight, {80, 1000}).height,
              10.0 * (std::round(sizeOfAttributedString(tight, {80, 1000}).height / Font::systemFont(14)->lineHeight()) - 1),
              1.0);
  EXPECT_TRUE(text == text);
  EXPECT_FALSE(text == two);
}

}  // namespace
}  // namespace platform
