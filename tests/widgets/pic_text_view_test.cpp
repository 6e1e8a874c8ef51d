// The picture-and-text flow view: splitting at a width, where runs and pictures land for given
// widths (against the graphics layer's own text measuring), alternatives after "/", and what each
// display type shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/foundation/application_notifications.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/graphics/text.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "tests/platform/ui/ui_test_support.hpp"
#include "widgets/gv_pic_text_view.hpp"

using namespace platform;

namespace {

FontRef mainFont() { return Font::systemFont(16); }
FontRef miniFont() { return Font::systemFont(10); }
double width(std::string_view text, const FontRef& font = mainFont()) { return sizeOfText(text, *font).width; }
ImageRef picture(double w, double h = 12) { return Image::withColor(Color::rgb255(200, 0, 0), {w, h}); }

using PicTextTest = UiTest;

TEST_F(PicTextTest, SplitTextToWidth) {
  const FontRef font = mainFont();
  struct Case {
    std::string text;
    int maxWidth;
    std::optional<std::string> head, tail;
  };
  const int fiveChars = static_cast<int>(std::ceil(width("abcde")));
  const int threeChars = static_cast<int>(std::ceil(width("abc")));
  const Case cases[] = {
      {"", 100, std::nullopt, std::nullopt},
      // All but the last character fit.
      {"abcdef", fiveChars, "abcde", "f"},
      // A cut further in.
      {"abcdef", threeChars, "abc", "def"},
      // Not even the first character fits: everything moves on.
      {"中文", 3, std::nullopt, "中文"},
      // A text that fits whole is not split: the scan runs past its end.
      {"ab", 500, std::nullopt, "ab"},
  };
  for (const auto& c : cases) {
    std::optional<std::string> head, tail;
    GVSplitTextToWidth(c.text, *font, c.maxWidth, head, tail);
    EXPECT_EQ(head, c.head) << c.text << " @" << c.maxWidth;
    EXPECT_EQ(tail, c.tail) << c.text << " @" << c.maxWidth;
  }
}

struct Placed {
  std::string what;  // the text, or "#" for a picture
  double x, y;
};

std::vector<Placed> placed(const GVPicTextView& view) {
  std::vector<Placed> out;
  for (const auto& item : view.picTextItemList()) {
    out.push_back({item.image ? std::string("#") : item.text.value_or(""), item.frame.x(), item.frame.y()});
  }
  return out;
}

TEST_F(PicTextTest, LayoutStageByWidth) {
  const double bus = width("公交"), line = width("2路");
  struct Case {
    const char* name;
    double viewWidth;
    std::vector<GVPicTextView::Object> content;
    std::vector<Placed> expected;
  };
  const Case cases[] = {
      {"nothing", 200, {}, {}},
      {"two runs on one row", 200, {std::string("公交"), std::string("2路")}, {{"公交", 0, 0}, {"2路", bus, 0}}},
      // Ending exactly at the edge (or less than a point past it) keeps the run whole; the next
      // run starts a new row.
      {"exactly at the edge", bus, {std::string("公交"), std::string("2路")}, {{"公交", 0, 0}, {"2路", 0, 20}}},
      {"under a point past the edge", bus - 0.5, {std::string("公交"), std::string("2路")}, {{"公交", 0, 0}, {"2路", 0, 20}}},
      // A run that starts too far right to fit a single character moves whole.
      {"first character does not fit", bus + 3, {std::string("公交"), std::string("2路")}, {{"公交", 0, 0}, {"2路", 0, 20}}},
      // A tail wider than the view keeps one row and runs past the edge.
      {"wide tail", width("ab") + 1, {std::string("abcdefgh")}, {{"ab", 0, 0}, {"cdefgh", 0, 20}}},
      // A picture that would reach the edge exactly wraps.
      {"picture at the edge wraps", line + 20, {std::string("2路"), picture(20)}, {{"2路", 0, 0}, {"#", 0, 20}}},
      {"picture with room", line + 21, {std::string("2路"), picture(20)}, {{"2路", 0, 0}, {"#", line, 0}}},
      // Other objects are skipped.
      {"other objects", 200, {std::monostate{}, std::string("2路")}, {{"2路", 0, 0}}},
  };
  for (const auto& c : cases) {
    auto view = std::make_shared<GVPicTextView>(Rect(0, 0, c.viewWidth, 20));
    view->setObjectList(c.content);
    view->layoutMinCardUI();
    const auto got = placed(*view);
    ASSERT_EQ(got.size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].what, c.expected[i].what) << c.name << " #" << i;
      EXPECT_DOUBLE_EQ(got[i].x, c.expected[i].x) << c.name << " #" << i;
      EXPECT_DOUBLE_EQ(got[i].y, c.expected[i].y) << c.name << " #" << i;
    }
  }
}

TEST_F(PicTextTest, AlternativesFollowInTheSmallFontUnlessTooLong) {
  auto view = std::make_shared<GVPicTextView>(Rect(0, 0, 300, 20));
  view->setObjectList({std::string("2路/3路/5路")});
  view->layoutMinCardUI();
  ASSERT_EQ(view->picTextItemList().size(), 2u);
  const auto& main = view->picTextItemList()[0];
  const auto& alternatives = view->picTextItemList()[1];
  EXPECT_EQ(main.text, "2路");
  EXPECT_EQ(main.font->pointSize(), 16);
  EXPECT_EQ(alternatives.text, "(3路或5路)");
  EXPECT_EQ(alternatives.font->pointSize(), 10);
  EXPECT_DOUBLE_EQ(alternatives.frame.x(), width("2路"));
  EXPECT_DOUBLE_EQ(alternatives.frame.width(), width("(3路或5路)", miniFont()));
  EXPECT_FALSE(view->judgeMoreThanTwoRow().moreThanTwoRows);

  // Content wider than two rows: the main texts alone.
  auto narrow = std::make_shared<GVPicTextView>(Rect(0, 0, 40, 20));
  narrow->setObjectList({std::string("2路/3路/5路"), std::string("10路/11路")});
  const auto judged = narrow->judgeMoreThanTwoRow();
  EXPECT_TRUE(judged.moreThanTwoRows);
  EXPECT_EQ(judged.list.size(), 2u);
  narrow->layoutMinCardUI();
  for (const auto& item : narrow->picTextItemList()) {
    EXPECT_EQ(item.font->pointSize(), 16);
    EXPECT_EQ(item.text->find("或"), std::string::npos);
  }
}

std::vector<std::string> shownTexts(const GVPicTextView& view) {
  std::vector<std::string> texts;
  for (const auto& subview : view.subviews()) {
    if (auto* label = dynamic_cast<Label*>(subview.get())) texts.push_back(label->text());
    if (dynamic_cast<ImageView*>(subview.get())) texts.push_back("#");
  }
  return texts;
}

TEST_F(PicTextTest, DisplayTypes) {
  const double w = width("站台");
  // Three rows of two texts each.
  std::vector<GVPicTextView::Object> threeRows;
  for (int i = 0; i < 6; ++i) threeRows.emplace_back(std::string("站台"));
  auto view = std::make_shared<GVPicTextView>(Rect(5, 7, 2 * w + 0.5, 20));
  view->setObjectList(threeRows);
  view->layoutMinCardUI();

  // Type 0: every item, the view fitted to three rows.
  view->setPicTextViewType(0);
  EXPECT_EQ(shownTexts(*view).size(), 6u);
  EXPECT_EQ(view->frame(), Rect(5, 7, 2 * w + 0.5, 60));

  // Type 2: two rows, the last shown text replaced by the ellipsis.
  view->setPicTextViewType(2);
  EXPECT_EQ(shownTexts(*view), (std::vector<std::string>{"站台", "站台", "站台", "..."}));

  // Type 1: one row, the first run that does not fit ends it: on a later row, a "..." filling the rest.
  view->setPicTextViewType(1);
  EXPECT_EQ(shownTexts(*view), (std::vector<std::string>{"站台", "站台", "..."}));
  EXPECT_EQ(view->frame().height(), 20);
  // On the first row, the run itself with "..." appended.
  auto single = std::make_shared<GVPicTextView>(Rect(0, 0, w + 10, 20));
  single->setObjectList({std::string("站"), std::string("台台")});
  single->layoutMinCardUI();
  single->setPicTextViewType(1);
  const auto texts = shownTexts(*single);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back().substr(texts.back().size() - 3), "...");

  // Type 2 ending on a picture: a "..." label after it, the picture dropped when the label would pass the edge.
  const double d = width("...");
  for (bool room : {true, false}) {
    const double viewWidth = 2 * w + 0.5;
    const double pictureWidth = room ? viewWidth - w - d - 1 : viewWidth - w - 1;
    auto pics = std::make_shared<GVPicTextView>(Rect(0, 0, viewWidth, 20));
    pics->setObjectList({std::string("站台"), std::string("站台"), std::string("站台"), picture(pictureWidth), picture(40)});
    pics->layoutMinCardUI();
    pics->setPicTextViewType(2);
    const auto shown = shownTexts(*pics);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), "...") << room;
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "#"), room ? 1 : 0) << room;
  }

  // Type 2 with one row sits lower: three quarters of the row height.
  auto oneRow = std::make_shared<GVPicTextView>(Rect(0, 0, 300, 40));
  oneRow->setImageOffsetY(4);
  oneRow->setObjectList({std::string("站台"), picture(10), std::string("2路")});
  oneRow->layoutMinCardUI();
  oneRow->setPicTextViewType(2);
  ASSERT_EQ(oneRow->subviews().size(), 3u);
  EXPECT_EQ(oneRow->subviews()[0]->frame().y(), 15);
  EXPECT_EQ(oneRow->subviews()[1]->frame().y(), 19);
  EXPECT_EQ(oneRow->subviews()[2]->frame().y(), 15);

  // No content: type 0 keeps the height.
  auto empty = std::make_shared<GVPicTextView>(Rect(0, 0, 100, 33));
  empty->layoutMinCardUI();
  empty->setPicTextViewType(0);
  EXPECT_EQ(empty->frame().height(), 33);
}

TEST_F(PicTextTest, SubviewsComeBackFromThePool) {
  auto view = std::make_shared<GVPicTextView>(Rect(0, 0, 300, 20));
  view->setObjectList({std::string("站台"), picture(10), std::string("2路")});
  view->layoutMinCardUI();
  view->setPicTextViewType(0);
  std::vector<View*> first;
  for (const auto& s : view->subviews()) first.push_back(s.get());
  view->layoutMinCardUI();
  view->setPicTextViewType(0);
  std::vector<View*> second;
  for (const auto& s : view->subviews()) second.push_back(s.get());
  std::sort(first.begin(), first.end());
  std::sort(second.begin(), second.end());
  EXPECT_EQ(first, second);  // no new views

  view->reset();
  EXPECT_TRUE(view->subviews().empty());
  EXPECT_EQ(view->objectPool().size(), 3u);
  NotificationCenter::defaultCenter().post(ApplicationDidReceiveMemoryWarningNotification);
  EXPECT_TRUE(view->objectPool().empty());
}

TEST_F(PicTextTest, OlderLayoutKeepsWholePoints) {
  auto view = std::make_shared<GVPicTextView>(Rect(0, 0, 300, 20));
  view->setObjectList({std::string("2路/3路"), std::string("站台")});
  view->layoutUI();
  ASSERT_EQ(view->picTextItemList().size(), 2u);
  EXPECT_EQ(view->picTextItemList()[0].text, "2路/3路");
  EXPECT_DOUBLE_EQ(view->picTextItemList()[1].frame.x(), std::trunc(width("2路/3路")));
}

}  // namespace
