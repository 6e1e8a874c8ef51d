// From a tapped button to the word searched and the key counted: the nearby grid's tags, keys,
// row heights and frame pieces, the catalogue's word rule and flow of buttons, the quick strip.
#include <gtest/gtest.h>

#include "search/nearby/all_category_view_controller.hpp"
#include "search/nearby/nearby_category_tables.hpp"

namespace {

TEST(NearbyGrid, WordsTagsAndKeys) {
  const auto groups = builtInCircumCategories();
  struct Case {
    size_t group, word;
    int tag;
    const char* text;
    const char* key;
  };
  const Case cases[] = {
      {0, 0, 101, "美食", "I_C_C1_ITEM1"},
      {0, 8, 109, "肯德基", "I_C_C1_ITEM9"},
      {1, 0, 201, "酒店", "I_C_C2_ITEM1"},
      {2, 0, 301, "KTV", "I_C_C3_ITEM1"},
      {3, 4, 405, "火车票代售点", "I_C_C4_ITEM5"},
      {4, 0, 501, "ATM", "I_C_C5_ITEM1"},
      {4, 2, 503, "药店", "I_C_C5_ITEM3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nearby_grid::buttonTag(c.group, c.word), c.tag);
    EXPECT_EQ(groups[c.group].subItems[c.word], c.text);
    EXPECT_EQ(nearby_grid::statisticsKeyForTag(c.tag), c.key);
  }
  ASSERT_EQ(groups.size(), 5u);
  EXPECT_EQ(groups[0].titleString, "美食畅饮");
  EXPECT_EQ(groups[3].titleIcon, "category_bus.png");
}

TEST(NearbyGrid, RowHeightsAndFramePieces) {
  struct Height {
    size_t words;
    size_t lines;
    double height;
  };
  for (const Height& h : {Height{6, 2, 131}, Height{9, 3, 175}, Height{3, 1, 87}, Height{4, 2, 131}, Height{7, 3, 175}}) {
    EXPECT_EQ(nearby_grid::lineCount(h.words), h.lines) << h.words;
    EXPECT_EQ(nearby_grid::rowHeight(h.words), h.height) << h.words;
  }
  // line, lines, column → the piece of the nine-part frame
  struct Piece {
    size_t line, lines, column;
    int part;
  };
  for (const Piece& p : {Piece{0, 1, 0, 1}, Piece{0, 1, 2, 3}, Piece{0, 3, 1, 2}, Piece{1, 3, 0, 4}, Piece{1, 3, 2, 6},
                         Piece{2, 3, 0, 7}, Piece{2, 3, 2, 9}, Piece{1, 2, 1, 8}}) {
    EXPECT_EQ(nearby_grid::framePart(p.line, p.lines, p.column), p.part) << p.line << "/" << p.lines << " " << p.column;
  }
}

TEST(CategoryCatalogue, TheWordHandedOver) {
  struct Case {
    const char* title;
    const char* word;
  };
  for (const Case& c : {Case{"ATM", "ATM"}, Case{"ATM机", "ATM"}, Case{"ATM(24小时)", "ATM"}, Case{"银行", "银行"},
                        Case{"atm", "atm"}, Case{"", ""}}) {
    EXPECT_EQ(category_catalogue::wordForTitle(c.title), c.word) << c.title;
  }
  const auto groups = allCategoryDirItems();
  ASSERT_EQ(groups.size(), 5u);
  EXPECT_EQ(groups[4].subItems[10], "ATM");
  EXPECT_EQ(groups[0].statisticName, "I_S_C_A_R");
  EXPECT_EQ(groups[2].subItems.size(), 21u);
  for (const auto& group : groups) EXPECT_FALSE(group.isOpen);
}

TEST(CategoryCatalogue, TheFlowOfWords) {
  // Words 40 points wide in a 320-point view, the pressed picture 50 wide: each button 50 wide,
  // centred at position + 20; a line takes five words (16, 72, 128, 184, 240), the sixth would end
  // at 296 + 40 + 22 > 320.
  const auto flow = category_catalogue::flowLayout(std::vector<double>(7, 40), 320, 50);
  ASSERT_EQ(flow.frames.size(), 7u);
  EXPECT_EQ(flow.lines, 2);
  EXPECT_EQ(flow.frames[0], platform::Rect(11, 14.5, 50, 25));
  EXPECT_EQ(flow.frames[4], platform::Rect(235, 14.5, 50, 25));
  EXPECT_EQ(flow.frames[5], platform::Rect(11, 48.5, 50, 25)) << "the sixth word starts the second line";
  EXPECT_EQ(category_catalogue::rowHeight(flow.lines), 88);
  // A word wider than the picture gets its own width and ten more.
  const auto wide = category_catalogue::flowLayout({100}, 320, 50);
  EXPECT_EQ(wide.frames[0], platform::Rect(11, 14.5, 110, 25));
  EXPECT_EQ(wide.lines, 1);
  EXPECT_EQ(category_catalogue::flowLayout({}, 320, 50).lines, 1);
}

TEST(QuickStrip, RowsAndCaptions) {
  const auto items = quickCategoryItems();
  ASSERT_EQ(items.size(), 20u);
  EXPECT_EQ(quick_strip::rowCount(items.size()), 4u);
  for (auto [count, rows] : {std::pair<size_t, size_t>{1, 1}, {5, 1}, {6, 2}, {21, 5}}) {
    EXPECT_EQ(quick_strip::rowCount(count), rows) << count;
  }
  EXPECT_EQ(items[3]->text(), "火车票代售点");
  EXPECT_EQ(quick_strip::caption(items[3]->text()), "火车票");
  EXPECT_EQ(quick_strip::caption(items[5]->text()), "美食");
  EXPECT_EQ(items[18]->image(), "category_toilet");
}

}  // namespace
