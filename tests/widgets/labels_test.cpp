// The text widgets: the emphasised label's shortening and colours, the attributed label's
// redraws, where the strike-through line goes and its colour, the titles with separators and
// their fitting modes, the label height helpers and the ruled text view's lines.
#include <gtest/gtest.h>

#include <cmath>

#include "core/gv_nsstring.hpp"
#include "platform/foundation/text.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/renderer.hpp"
#include "tests/platform/ui/ui_test_support.hpp"
#include "widgets/gv_attributed_label.hpp"
#include "widgets/gv_attributed_text_label.hpp"
#include "widgets/gv_label_image_label_view.hpp"
#include "widgets/gv_row_lined_text_view.hpp"
#include "widgets/gv_strike_through_label_view.hpp"
#include "widgets/ui_label_muti_line.hpp"

using namespace platform;

namespace {

// Measures with the same helper and system font each time, so expected positions follow the font
// instead of fixed numbers. The default of 12 points is the size the title labels further down are
// compared at.
double widthOf(const std::string& text, double size = 12) {
  return GVNSString::sizeWithFont(*Font::systemFont(size), text).width;
}

class LabelsTest : public UiTest {};

TEST_F(LabelsTest, EmphasisedTextIsCutAfterFifteenCharacters) {
  struct Case {
    std::string text;
    std::string shown;
  };
  // The limit is 15 characters: 15 pass unchanged, 20 become the first 15 plus "...". In the
  // quoted case the opening quote counts as one of the 15, so 14 of the 16 inner characters
  // remain, and the closing quote is put back after the dots.
  const std::vector<Case> cases = {
      {"北京市海淀区中关村大街", "北京市海淀区中关村大街"},
      {"一二三四五六七八九十一二三四五", "一二三四五六七八九十一二三四五"},
      {"一二三四五六七八九十一二三四五六七八九十", "一二三四五六七八九十一二三四五..."},
      {"\"一二三四五六七八九十一二三四五六\"", "\"一二三四五六七八九十一二三四...\""},
  };
  for (const auto& c : cases) EXPECT_EQ(GVAttributedLabel::shortenedText(c.text), c.shown) << c.text;
}

TEST_F(LabelsTest, EmphasisedLabelDrawsItsTextWhiteBetweenTheDefaultTexts) {
  auto label = std::make_shared<GVAttributedLabel>(Rect(0, 0, 300, 30));
  label->setBackgroundColor(Color::rgb255(0, 0, 128));
  label->setTextColor(Color::rgb255(255, 0, 0));
  label->setFont(Font::systemFont(16));
  label->setText("咖啡");
  // At scale 1 one point is one pixel, so text widths in points can serve directly as pixel
  // columns below.
  auto image = Renderer::snapshot(*label, 1);
  const double pre = GVNSString::sizeWithFont(*Font::systemFont(16), GVAttributedLabel::kDefaultPreText).width;
  // The middle run is measured in bold because it is drawn in bold; measuring it in the regular
  // font would shift the column where the trailing text is expected.
  const double middle = GVNSString::sizeWithFont(*Font::boldSystemFont(16), "咖啡").width;
  // Counts the pixels near a colour in a column range.
  auto count = [&](double from, double to, auto near) {
    int n = 0;
    for (int x = static_cast<int>(from); x < static_cast<int>(to); ++x) {
      for (int y = 0; y < 30; ++y) n += near(image->pixelAt(x, y));
    }
    return n;
  };
  // The two tests leave a gap between them: the dark blue background (0, 0, 128) matches neither,
  // and blended glyph edges mostly fall through, so a count above zero means real ink of that
  // colour.
  auto white = [](Rgba8 p) { return p.r > 200 && p.g > 200 && p.b > 200; };
  auto red = [](Rgba8 p) { return p.r > 200 && p.g < 60 && p.b < 60; };
  EXPECT_GT(count(0, pre, red), 0) << "在 in the text colour";
  EXPECT_EQ(count(0, pre, white), 0);
  // Text widths are fractional, so the one-pixel margins keep out the columns where neighbouring
  // runs meet.
  EXPECT_GT(count(pre + 1, pre + middle - 1, white), 0) << "the text in white";
  EXPECT_GT(count(pre + middle + 1, 300, red), 0) << "周边搜索 in the text colour";
}

TEST_F(LabelsTest, AttributedTextRedrawsOnlyForAnotherString) {
  auto label = std::make_shared<GVAttributedTextLabel>(Rect(0, 0, 200, 40));
  AttributedString text("北京站", {Font::systemFont(14), std::nullopt, std::nullopt});
  label->setText(text);
  // The generation counter stands in for a redraw request. The second string is built separately
  // with equal content, so an unchanged counter shows that the comparison is by value, not by
  // object.
  const auto generation = label->layer().displayGeneration();
  label->setText(AttributedString("北京站", {Font::systemFont(14), std::nullopt, std::nullopt}));
  EXPECT_EQ(label->layer().displayGeneration(), generation);
  label->setText(AttributedString("北京西站", {Font::systemFont(14), std::nullopt, std::nullopt}));
  EXPECT_GT(label->layer().displayGeneration(), generation);
}

TEST_F(LabelsTest, StrikeThroughLineCoversTheChosenCharacters) {
  const std::string text = "原价128元";
  auto font = Font::systemFont(14);
  // Offsets and lengths are in UTF-16 units; each character of this text takes exactly one.
  auto width = [&](size_t from, size_t length) {
    return GVNSString::sizeWithFont(*font, utf16Substring(text, from, length)).width;
  };
  const double whole = GVNSString::sizeWithFont(*font, text).width;
  struct Case {
    const char* name;
    int start, end;
    TextAlignment alignment;
    double x, w;
  };
  // The end position is inclusive: 2 to 4 covers the three characters "128", hence width(2, 3),
  // and left aligned the line starts after the two characters before them. The pair 0, 0 is
  // special and means the whole text rather than just the first character.
  const std::vector<Case> cases = {
      {"0 to 0: the whole text", 0, 0, TextAlignment::Left, 0, whole},
      {"2 to 4, left aligned", 2, 4, TextAlignment::Left, width(0, 2), width(2, 3)},
      {"2 to 4, right aligned", 2, 4, TextAlignment::Right, 200 - width(2, 3), width(2, 3)},
      {"2 to 4, centred", 2, 4, TextAlignment::Center, width(0, 2) / 2 + (100 - width(2, 3) / 2), width(2, 3)},
      {"an end past the text strikes on to its end", 2, 40, TextAlignment::Left, width(0, 2), whole},
  };
  for (const auto& c : cases) {
    auto label = std::make_shared<GVStrikeThroughLabelView>(Rect(0, 0, 200, 20));
    label->setFont(font);
    label->setText(text);
    label->setTextAlignment(c.alignment);
    label->setStartEndPos(c.start, c.end);
    // The geometry is asked for directly, without drawing. The label is 20 high, so the line sits
    // at half of that, 10, and is 1 high.
    const Rect line = label->strikeThroughRect(label->bounds());
    EXPECT_NEAR(line.x(), c.x, 1e-9) << c.name;
    EXPECT_NEAR(line.width(), c.w, 1e-9) << c.name;
    EXPECT_EQ(line.y(), 10) << c.name;
    EXPECT_EQ(line.height(), 1) << c.name;
  }
}

TEST_F(LabelsTest, StrikeThroughDrawsInItsColourOnlyWhenEnabled) {
  auto label = std::make_shared<GVStrikeThroughLabelView>(Rect(0, 0, 200, 20));
  label->setBackgroundColor(Color::whiteColor());
  label->setText("一二三四五六");
  label->setStrikeThroughRGB(255, 0, 0, 1);
  // Choosing the whole text makes the line start at the left edge, so the sampled pixel at x 2
  // lies on it.
  label->setStartEndPos(0, 0);
  const int y = 10;
  const int x = 2;  // inside the line, left of any glyph's ink
  // Checked before enabling, so that the red found afterwards can only come from the switch and
  // not from the colour or range already set.
  EXPECT_NE(Renderer::snapshot(*label, 1)->pixelAt(x, y), (Rgba8{255, 0, 0, 255}));
  label->setEnableStrikeThrough(true);
  EXPECT_EQ(Renderer::snapshot(*label, 1)->pixelAt(x, y), (Rgba8{255, 0, 0, 255}));
}

TEST_F(LabelsTest, TitlesAlternateWithSeparatorsAndEmptyTitlesAreSkipped) {
  auto view = std::make_shared<GVLabelImageLabelView>(Rect(0, 0, 300, 20));
  view->setImage(Image::withColor(Color::black(), Size{10, 20}));
  view->setTitleList({"往西直门", "", "8站", "约20分钟"});
  std::vector<std::string> kinds;
  // Anything that is not a label counts as a separator image.
  for (const auto& v : view->subviews()) kinds.push_back(dynamic_cast<Label*>(v.get()) ? "label" : "image");
  EXPECT_EQ(kinds, (std::vector<std::string>{"label", "image", "label", "image", "label"}));
  // The first separator starts 8 points after the first title. The comparison is exact, so the
  // measured width is first rounded to six decimals, as the resulting frame has it.
  EXPECT_EQ(view->subviews()[1]->frame().x(), std::round(widthOf("往西直门") * 1e6) / 1e6 + 8);
  // The same list again changes nothing.
  View* first = view->subviews()[0].get();
  view->setTitleList({"往西直门", "", "8站", "约20分钟"});
  EXPECT_EQ(view->subviews()[0].get(), first);
}

TEST_F(LabelsTest, TwoTitlesAreShortenedOnlyWhenTheyDoNotFit) {
  const std::string a = "开往北京西站方向";
  const std::string b = "经停12站";
  const double separator = 10;
  // The 16 is the 8-point gap on both sides of the single separator.
  const double natural = widthOf(a) + separator + 16 + widthOf(b);
  auto make = [&](double width) {
    auto view = std::make_shared<GVLabelImageLabelView>(Rect(0, 0, width, 20));
    view->setImage(Image::withColor(Color::black(), Size{separator, 20}));
    view->setTitleList({a, b});
    return view;
  };
  // With two titles the subviews are title, separator, title, so the titles sit at 0 and 2.
  auto widths = [](GVLabelImageLabelView& v) {
    return std::pair(v.subviews()[0]->frame().width(), v.subviews()[2]->frame().width());
  };

  // Fits: neither mode changes anything.
  auto roomy = make(natural + 20);
  const auto before = widths(*roomy);
  roomy->setIsForceStartEndMode(true);
  roomy->setIsForceStartMode(true);
  EXPECT_EQ(widths(*roomy), before);

  // 4 points too wide: within the setters' allowance, but the next layout shortens.
  auto tight = make(natural - 4);
  const auto natural4 = widths(*tight);
  tight->setIsForceStartEndMode(true);
  EXPECT_EQ(widths(*tight), natural4);
  // Laid out twice: the second layout keeps what the first did.
  for (int pass = 0; pass < 2; ++pass) {
    tight->setNeedsLayout();
    tight->layoutIfNeeded();
  }
  // Titles share what is left after separator and gaps in proportion to their own widths, in whole
  // points. With widths of 96 and 50, for example, 142 points are available: the first gets 96 *
  // 142 / 146 = 93 and the second the remaining 49, so the rounding loss goes to the second and
  // the sum stays exact.
  const long available = static_cast<long>(std::trunc(natural - 4 - separator - 16));
  const long t1 = static_cast<long>(std::trunc(widthOf(a)));
  const long t2 = static_cast<long>(std::trunc(widthOf(b)));
  EXPECT_EQ(widths(*tight).first, (t1 * available) / (t1 + t2));
  EXPECT_EQ(widths(*tight).first + widths(*tight).second, available);
  EXPECT_EQ(tight->subviews()[2]->frame().x(), widths(*tight).first + separator + 16);

  // Far too narrow: the start mode shortens only the first title.
  auto narrow = make(natural - 40);
  // Being 40 points over exceeds the allowance, so the setter shortens at once and the widths are
  // read without a layout in between. With the same 96 and 50, 106 points are available: the
  // second keeps 50 and the first drops to 56.
  narrow->setIsForceStartMode(true);
  const double availableNarrow = std::trunc(natural - 40 - separator - 16);
  EXPECT_EQ(widths(*narrow).second, std::trunc(widthOf(b)));
  EXPECT_EQ(widths(*narrow).first, availableNarrow - std::trunc(widthOf(b)));
}

TEST_F(LabelsTest, LabelHeightsFollowTheirText) {
  auto label = std::make_shared<Label>(Rect(10, 20, 100, 21));
  label->setFont(Font::systemFont(14));
  label->setText("短");
  UILabelMutiLine::makeTwoRowLable(*label);
  EXPECT_EQ(label->frame(), Rect(10, 20, 100, 21)) << "fits on one line: unchanged";
  label->setText("这是一段比标签宽得多的很长的文字");
  UILabelMutiLine::makeTwoRowLable(*label);
  EXPECT_EQ(label->frame().height(), UILabelMutiLine::kTwoRowHeight);

  // Zero lines means no limit, so the height grows with the wrapped text while the origin stays.
  // The check allows one point of slack below two full rows.
  UILabelMutiLine::makeMutiLineLable(*label);
  EXPECT_EQ(label->numberOfLines(), 0);
  EXPECT_GT(label->frame().height(), Font::systemFont(14)->lineHeight() * 2 - 1);
  EXPECT_EQ(label->frame().x(), 10);
  label->setText("");
  // Empty text collapses the label to height 0 instead of keeping one blank row.
  UILabelMutiLine::makeMutiLineLable(*label);
  EXPECT_EQ(label->frame().height(), 0);
}

TEST_F(LabelsTest, RuledTextViewLinesRowsAndTheRestOfTheView) {
  auto view = std::make_shared<GVRowLinedTextView>(Rect(0, 0, 200, 100));
  view->setFont(Font::systemFont(16));
  view->layoutIfNeeded();
  const double h = Font::systemFont(16)->lineHeight();
  ASSERT_FALSE(view->lines().empty());
  EXPECT_EQ(view->yPositionOfLastCharacter(), 0);
  // Without text the rules are spaced by the font's line height, the first one under row one.
  for (size_t i = 0; i < view->lines().size(); ++i) {
    EXPECT_NEAR(view->lines()[i]->frame().y(), h * (i + 1), 1e-9) << i;
    EXPECT_EQ(view->lines()[i]->frame().height(), 1);
  }
  // Rules continue until one reaches or passes the bottom edge, and no further. At a line height
  // of 19, for example, that is six rules: the fifth at 95 is still inside, the sixth at 114 ends
  // the run.
  EXPECT_GE(view->lines().back()->frame().y(), 100);
  EXPECT_LT(view->lines().back()->frame().y() - h, 100);
  // Adding the lines asks for a layout; it keeps them instead of building them again forever.
  View* first = view->lines().front().get();
  view->layoutIfNeeded();
  EXPECT_EQ(view->lines().front().get(), first);

  view->setText("第一行\n第二行");
  view->setLineLength(150);
  view->layoutIfNeeded();
  // The caret after the last character gives the bottom of the last row; its position counts
  // UTF-16 units, so the line break is included.
  const Rect end = view->caretRectForPosition(utf16Length(view->text()));
  EXPECT_EQ(view->yPositionOfLastCharacter(), end.maxY());
  EXPECT_EQ(view->lines().front()->frame().width(), 150);
  // Once there is text, the first rule follows the bottom of the caret in row one, which keeps
  // rules and typed rows aligned.
  EXPECT_EQ(view->lines().front()->frame().y(), view->caretRectForPosition(0).maxY());
}

}  // namespace
