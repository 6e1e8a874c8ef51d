#pragma once
// The category words of the nearby screens, fixed in the application: the five groups of the
// nearby page's grid (GVCircumCategory), the five groups of the full catalogue (CategoryDirItem)
// and the twenty items of the quick strip; and the rules that turn a tapped button into the word
// searched and the statistics key counted.
//
// Any thread (plain values).
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/color.hpp"
#include "search/results/poi_search_category_cell_item.hpp"

// One group of the nearby page's grid.
struct GVCircumCategory {
  explicit GVCircumCategory(std::string name) : titleString(std::move(name)) {}
  std::string titleString;
  std::string titleIcon;
  platform::Color titleColor = platform::Color::rgb255(0, 0, 0);
  std::vector<std::string> subItems;
};

// One group of the full catalogue.
struct CategoryDirItem {
  explicit CategoryDirItem(std::string name) : dirName(std::move(name)) {}
  std::string dirName;
  std::vector<std::string> subItems;
  std::string dirImageName;
  std::string statisticName;
  bool isOpen = false;
};

// The nearby page's five groups, in display order.
std::vector<GVCircumCategory> builtInCircumCategories();
// The catalogue's five groups, in order, all closed.
std::vector<CategoryDirItem> allCategoryDirItems();
// The quick strip's twenty items, in order.
std::vector<std::shared_ptr<POISearchCategoryCellItem>> quickCategoryItems();

namespace nearby_grid {
inline constexpr int kWordsPerLine = 3;
// Lines of three words (a partly filled last line counts).
size_t lineCount(size_t words);
// 44 points a line and 43 for the heading.
double rowHeight(size_t words);
// group × 100 + 101 + word (both from 0): the first word of the first group is 101.
int buttonTag(size_t group, size_t word);
// "I_C_C<group>_ITEM<word>", both from 1, read from a button's tag.
std::string statisticsKeyForTag(int tag);
// The part of the nine-part frame a button shows: 1 to 3 on the first line, 7 to 9 on the last,
// 4 to 6 between; a single line uses 1 to 3.
int framePart(size_t line, size_t lines, size_t column);
}  // namespace nearby_grid

namespace category_catalogue {
// The word a catalogue button hands over: a title beginning with "ATM" is "ATM".
std::string wordForTitle(std::string_view title);
}  // namespace category_catalogue

namespace quick_strip {
inline constexpr int kItemsPerRow = 5;
size_t rowCount(size_t items);
// The caption under an item: its text, but "火车票" for "火车票代售点".
std::string caption(std::string_view text);
}  // namespace quick_strip
