/*
 * Builds the word tables of the nearby screens and does the arithmetic that lays them out and
 * numbers them. The group tables are made anew on each call, so a caller may change its copy, open
 * flags included, without touching another's. In the grid, the line count of a group gives its row
 * height and tells which frame part a button gets, while a button's group and word are packed into
 * one integer tag from which the statistics key is later read back. No mutable state is kept
 * between calls.
 */
#include "search/nearby/nearby_category_tables.hpp"

#include <cstdio>

namespace {

GVCircumCategory group(std::string name, std::string icon, platform::Color colour, std::vector<std::string> words) {
  GVCircumCategory category(std::move(name));
  category.titleIcon = std::move(icon);
  category.titleColor = colour;
  category.subItems = std::move(words);
  return category;
}

CategoryDirItem dir(std::string name, std::string icon, std::string key, std::vector<std::string> words) {
  CategoryDirItem item(std::move(name));
  item.dirImageName = std::move(icon);
  item.statisticName = std::move(key);
  item.subItems = std::move(words);
  return item;
}

}  // namespace

// The order of groups and words counts, since nearby_grid::buttonTag numbers by position. "火锅",
// sixth word of the first group, gets tag 106 and counts as "I_C_C1_ITEM6"; inserting a word
// before it moves both.
std::vector<GVCircumCategory> builtInCircumCategories() {
  using platform::Color;
  return {
      group("美食畅饮", "category_food.png", Color::rgb255(252, 116, 116),
            {"美食", "快餐", "中餐", "西餐", "川菜", "火锅", "甜点饮品", "茶餐厅", "肯德基"}),
      group("酒店住宿", "category_hotel.png", Color::rgb255(255, 168, 0),
            {"酒店", "快捷酒店", "星级酒店", "旅馆", "青年旅舍", "公寓式酒店"}),
      group("娱乐休闲", "category_ktv.png", Color::rgb255(154, 200, 31),
            {"KTV", "电影院", "咖啡店", "购物", "健身", "酒吧", "网吧", "景点", "洗浴足疗"}),
      group("交通出行", "category_bus.png", Color::rgb255(100, 184, 233),
            {"公交站", "地铁站", "加油站", "停车场", "火车票代售点", "长途车站"}),
      group("生活服务", "category_shop.png", Color::rgb255(172, 158, 227),
            {"ATM", "公厕", "药店", "便利店", "超市", "银行", "医院", "美容美发", "宠物服务"}),
  };
}

// Here the statistics key is stored with each group, so reordering the groups does not change what
// is counted. The open flag is left at its default, closed.
std::vector<CategoryDirItem> allCategoryDirItems() {
  return {
      dir("美食畅饮", "category_list_food.png", "I_S_C_A_R",
          {"中餐", "日本料理", "韩式风味", "东南亚菜", "西餐", "家常菜", "烧烤", "火锅", "素食", "清真", "甜点饮品",
           "麦当劳", "肯德基", "必胜客", "茶餐厅", "自助", "川菜", "快餐"}),
      dir("酒店住宿", "category_list_hotel.png", "I_S_C_A_H", {"星级酒店", "快捷酒店", "公寓式酒店", "宾馆", "青年旅舍"}),
      dir("娱乐休闲", "category_list_entertainment.png", "I_S_C_A_E",
          {"健身", "游泳", "保龄球", "台球", "溜冰", "体育场", "景点", "公园", "KTV", "酒吧", "咖啡店", "夜总会", "茶馆",
           "电影院", "电玩城", "棋牌", "桌游", "网吧", "夜店", "洗浴足疗", "购物"}),
      dir("交通出行", "category_list_bus.png", "I_S_C_A_T",
          {"公交站", "地铁站", "火车站", "轻轨站", "长途车站", "机场", "停车场", "飞机票代售点", "火车票代售点",
           "汽车票代售点", "加油站", "公交充值点"}),
      dir("生活服务", "category_list_service.png", "I_S_C_A_L",
          {"邮局快递", "快照冲印", "洗衣店", "家政服务", "美容美发", "报刊亭", "汽车服务", "药店", "学校", "医院", "ATM",
           "银行", "超市", "自行车", "公厕", "宠物服务"}),
  };
}

std::vector<std::shared_ptr<POISearchCategoryCellItem>> quickCategoryItems() {
  static const std::pair<const char*, const char*> kItems[] = {
      {"category_bus.png", "公交站"},         {"category_sub.png", "地铁站"},      {"category_train.png", "火车站"},
      {"category_ticket.png", "火车票代售点"}, {"category_airport.png", "机场"},   {"category_food.png", "美食"},
      {"category_hotel.png", "酒店"},          {"category_market.png", "购物"},    {"category_parking.png", "停车场"},
      {"category_station.png", "加油站"},      {"category_bank.png", "银行"},      {"category_atm.png", "ATM"},
      {"category_entertainment.png", "电影院"}, {"category_ktv.png", "KTV"},       {"category_bar.png", "酒吧"},
      {"category_computer.png", "网吧"},       {"category_hospital.png", "医院"},  {"category_medicine.png", "药店"},
      {"category_toilet", "厕所"},             {"category_all.png", "更多分类"},
  };
  // One item per table row in table order; twenty items at quick_strip::kItemsPerRow fill exactly
  // four rows.
  std::vector<std::shared_ptr<POISearchCategoryCellItem>> items;
  for (const auto& [image, text] : kItems) items.push_back(POISearchCategoryCellItem::itemWithImageName(image, text));
  return items;
}

namespace nearby_grid {

// Rounds up by adding one less than a full line before dividing: 9 words give 11 / 3 = 3 lines, 10
// give 4, and none give 0.
size_t lineCount(size_t words) { return (words + kWordsPerLine - 1) / kWordsPerLine; }

// A group of 9 words is 44 × 3 + 43 = 175 high, one of 6 words 131; an empty group still has its
// heading's 43.
double rowHeight(size_t words) { return 44.0 * double(lineCount(words)) + 43.0; }

// The last two digits carry the word, so the word index must stay below 99: index 99 in group 0
// would give 200, which reads as group 2, item 0.
int buttonTag(size_t group, size_t word) { return int(group) * 100 + 101 + int(word); }

// Undoes buttonTag by division and remainder: tag 203, the third word of the second group, gives
// "I_C_C2_ITEM3". The buffer has room for the digits of any int.
std::string statisticsKeyForTag(int tag) {
  char key[48];
  std::snprintf(key, sizeof key, "I_C_C%d_ITEM%d", tag / 100, tag % 100);
  return key;
}

// Columns run from 0 to 2. On three lines, column 2 of the middle line gives 3 + 3 = 6 and column
// 0 of the last gives 1 + 6 = 7; a grid of two lines uses no middle parts.
int framePart(size_t line, size_t lines, size_t column) {
  const int first = int(column) + 1;
  if (line == 0 || lines <= 1) return first;
  if (line + 1 == lines) return first + 6;
  return first + 3;
}

}  // namespace nearby_grid

namespace category_catalogue {
std::string wordForTitle(std::string_view title) {
  if (title.starts_with("ATM")) return "ATM";
  return std::string(title);
}
}  // namespace category_catalogue

namespace quick_strip {
// Zero is handled apart because the subtraction is unsigned and would wrap. 20 items give 19 / 5 +
// 1 = 4 rows, 21 give 5.
size_t rowCount(size_t items) { return items == 0 ? 0 : (items - 1) / kItemsPerRow + 1; }
// Only an exact match is shortened, and the item's own text is left as it was.
std::string caption(std::string_view text) { return text == "火车票代售点" ? "火车票" : std::string(text); }
}  // namespace quick_strip
