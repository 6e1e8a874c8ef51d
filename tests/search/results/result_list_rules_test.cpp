// The result list's decisions from the data alone: row kinds, paging, bus-line rows, the filter
// lists and the searches a choice sends, the radius notice and the choice screen's explanation.
#include <gtest/gtest.h>

#include "core/place/json_poi_info.hpp"
#include "platform/foundation/value.hpp"
#include "search/results/poi_search_category_cell_item.hpp"
#include "search/results/result_list_rules.hpp"

using namespace result_list;
using platform::Value;

namespace {

// Builds a record from the fields the rules look at. With `rich` false the whole "richInfo" part
// is left out, so the level, comments and price passed in never reach the record.
std::shared_ptr<JsonPOIInfo> place(const std::string& classes, int level, int comments, int price,
                                   const std::string& poiInfo = "", bool rich = true) {
  Value richInfo = Value::dictionary({{"star_level", level}, {"comment_num", comments}, {"price", price}});
  // The key is set only for a non-empty line, so a hotel without one has no "m_poi_info" at all
  // rather than an empty text.
  if (!poiInfo.empty()) richInfo.set("m_poi_info", poiInfo);
  Value content = Value::dictionary({{"name", "某地"}, {"classes", classes}});
  if (rich) content.set("richInfo", richInfo);
  return JsonPOIInfo::initWithContent(content);
}

// Each case pairs a record with the row kind and height it must get. The order of the checks
// matters because one record can meet several conditions, and the first match decides.
TEST(ResultListRules, CellTypeFollowsTheRecordInOrder) {
  struct Case {
    const char* what;
    std::shared_ptr<JsonPOIInfo> record;
    bool couponOnly;
    int type;
    double height;
  };
  // The coupon case is a rated restaurant that only the coupon flag turns into another kind. A
  // hotel gets the full row either from its own line or from price and comments together, while a
  // level alone gives the lower hotel row. Three comments with level 0 are enough for a restaurant
  // row, but nine comments with level 0 leave a shopping place plain.
  const Case cases[] = {
      {"coupon search wins over everything", place("美食:火锅", 4, 10, 50), true, kCellCoupon, 84},
      {"rated restaurant", place("美食:火锅", 0, 3, 0), false, kCellRestaurant, 100},
      {"hotel with its own line", place("酒店:快捷", 3, 0, 0, "免费WiFi"), false, kCellFullHotel, 100},
      {"hotel with price and comments", place("酒店", 0, 5, 199), false, kCellFullHotel, 100},
      {"hotel rated by level only", place("酒店", 4, 0, 0), false, kCellHotel, 84},
      {"rich place with a level", place("购物", 2, 0, 0), false, kCellSimpleRich, 84},
      {"rich place with comments only", place("购物", 0, 9, 0), false, kCellPlain, 68},
      {"not rich", place("美食", 4, 10, 50, "", false), false, kCellPlain, 68},
  };
  for (const Case& c : cases) {
    const int type = cellTypeFromPOI(*c.record, c.couponOnly);
    EXPECT_EQ(type, c.type) << c.what;
    // The height can't stand in for the type: coupon, hotel and simple rich rows are all 84 points
    // high, so the type is checked on its own above.
    EXPECT_EQ(rowHeightForCellType(type), c.height) << c.what;
  }
}

TEST(ResultListRules, PagingLabelBusRowsAndTheIndicatorRow) {
  // The page index counts from 0 and the label from 1. The number of pages is rounded up, so 12
  // places at 10 a page make 2 pages.
  EXPECT_EQ(pageLabel(0, 12, 10), "1/2");
  EXPECT_EQ(pageLabel(1, 12, 10), "2/2");
  EXPECT_EQ(pageLabel(0, 0, 10), "1/1");   // a total of 0 with places present
  // An exact multiple adds no empty page: 100 places at 10 a page are 10 pages, and index 9 is the
  // last.
  EXPECT_EQ(pageLabel(9, 100, 10), "10/10");
  EXPECT_EQ(pageLabel(0, 5, 0), "1/1");    // no page size: no pages, no division by zero

  // The first page shows at most three bus lines, so 7 become 3, while 2 stay 2.
  EXPECT_EQ(busLineRows(7, false), 3);
  EXPECT_EQ(busLineRows(2, false), 2);
  EXPECT_EQ(busLineRows(7, true), 0);  // page 2 and later: no bus lines
  EXPECT_EQ(busLineRows(0, false), 0);
  // The share grows by a third for each digit of the count: 7 takes one third, 42 two thirds and
  // 100 the full width.
  EXPECT_DOUBLE_EQ(lineCountLabelShare(7), 1.0 / 3.0);
  EXPECT_DOUBLE_EQ(lineCountLabelShare(42), 2.0 / 3.0);
  EXPECT_DOUBLE_EQ(lineCountLabelShare(100), 1.0);

  // Ten 100-point rows under a 48-point bar and a 34-point filter bar fill a 460-point screen;
  // two do not.
  EXPECT_TRUE(shouldAppendIndicatorCell(48, 0, std::vector<int>(10, kCellRestaurant), 34, 460));
  // Two rows come to 48 + 2 × 100 + 34 = 282 points and leave 178 of the 460 free; ten rows come
  // to 1082.
  EXPECT_FALSE(shouldAppendIndicatorCell(48, 0, std::vector<int>(2, kCellRestaurant), 34, 460));
  // Only the part after the last colon is shown, and an empty class text becomes a dash
  // placeholder.
  EXPECT_EQ(categoryText("美食:中餐馆:川菜"), "川菜");
  EXPECT_EQ(categoryText(""), "--");
}

// A chosen row must change only the fields its own filter is responsible for; the other fields
// keep their neutral values, such as radius 0 and no sort key.
TEST(ResultListRules, FilterChoicesBecomeTheSearchFields) {
  // Each option is a key and its title. The sort list puts the recommended order in front, so list
  // row n stands for option n - 1: row 2 is the option with key "1".
  const std::vector<SortOption> options = {{"0", "默认排序"}, {"1", "距离优先"}, {"2", "好评优先"}};
  struct Case {
    const char* what;
    FilterKind kind;
    FilterItems items;
    int chosen;
    std::string keyword;
    int radius;
    bool distance;
    bool setsSort;
    std::optional<std::string> sortKey;
    std::optional<std::string> parent;
  };
  // Row 0 of the category list is a title for the whole group, so the search uses the plain
  // category "美食" and passes that title on as the parent. Recommended order sets the sort flag but
  // leaves the key empty, which tells it apart from a choice that doesn't touch the order at all.
  const Case cases[] = {
      {"radius 2000 keeps the keyword", FilterKind::Radius, radiusItems(1000), 2, "酒店", 2000, true, false, {}, {}},
      {"the first category item searches the category", FilterKind::Category,
       categoryItems({"全部美食", "火锅", "川菜"}, "美食"), 0, "美食", 0, false, false, {}, "全部美食"},
      {"a sub-category", FilterKind::Category, categoryItems({"全部美食", "火锅"}, "美食"), 1, "火锅", 0, false, false, {},
       "全部美食"},
      {"recommended order sends no sort key", FilterKind::Sort, sortItems(options, false, std::nullopt), 0, "酒店", 0,
       false, true, std::nullopt, {}},
      {"distance first", FilterKind::Sort, sortItems(options, false, std::nullopt), 2, "酒店", 0, false, true, "1", {}},
      {"a row past the list sends the keyword alone", FilterKind::Radius, radiusItems(1000), 9, "酒店", 0, false, false,
       {}, {}},
  };
  for (const Case& c : cases) {
    // The category cases start from another keyword, because the radius and sort cases must show
    // that the earlier keyword comes through unchanged.
    const std::string before = c.kind == FilterKind::Category ? "美食" : "酒店";
    const FilterSearch search = filterSearch(c.kind, c.items, c.chosen, before, options);
    EXPECT_EQ(search.keyword, c.keyword) << c.what;
    EXPECT_EQ(search.radius, c.radius) << c.what;
    EXPECT_EQ(search.isDistanceFilter, c.distance) << c.what;
    EXPECT_EQ(search.setsSortKey, c.setsSort) << c.what;
    EXPECT_EQ(search.sortKey, c.sortKey) << c.what;
    EXPECT_EQ(search.parentCategory, c.parent) << c.what;
  }
}

TEST(ResultListRules, TheCurrentRowOfEachList) {
  EXPECT_EQ(radiusItems(2000).current, 2);
  EXPECT_EQ(radiusItems(9000).current, 3);  // above 5000 counts as 5000
  EXPECT_EQ(radiusItems(3000).current, 0);  // widened to 3000: not an item, the first row
  // The second option has an empty title and must not appear in either list below.
  const std::vector<SortOption> options = {{"1", "距离优先"}, {"2", ""}};
  // With the flag false the recommended order is put first, which moves "距离优先" to row 1; with the
  // flag true that extra row is left out.
  EXPECT_EQ(sortItems(options, false, "距离优先").items, (std::vector<std::string>{"推荐排序", "距离优先"}));
  EXPECT_EQ(sortItems(options, false, "距离优先").current, 1);
  EXPECT_EQ(sortItems(options, true, std::nullopt).items, (std::vector<std::string>{"距离优先"}));
  EXPECT_EQ(categoryItems({"全部美食", "火锅"}, "火锅").current, 1);
}

// The last argument selects the wording. Kind 1 names 5000 metres although 1000 is passed, kind 2
// names the first radius, and kind 3 also names the radius switched to. A switch to 3000 is worded
// as coming from 1000 metres, even with 5000 passed first. An unlisted kind such as 7 gives the
// plain success text.
TEST(ResultListRules, RadiusNoticeAndButtonTexts) {
  EXPECT_EQ(radiusNoticeText(1000, 0, 1), "5000米内结果少，已为您切换至全城");
  EXPECT_EQ(radiusNoticeText(2000, 0, 2), "2000米内无结果，已为您切换至全城");
  EXPECT_EQ(radiusNoticeText(5000, 3000, 3), "1000米内无结果，已为您切换至3000米");
  EXPECT_EQ(radiusNoticeText(2000, 5000, 3), "2000米内无结果，已为您切换至5000米");
  EXPECT_EQ(radiusNoticeText(1000, 1000, 7), "结果成功返回！");
  // Kind 1 shows the whole city, kind 3 the widened radius from the second argument, and kind 0
  // the radius from the third.
  EXPECT_EQ(radiusButtonTitle(1, 3000, 1000), "全城");
  EXPECT_EQ(radiusButtonTitle(3, 3000, 1000), "3000米");
  EXPECT_EQ(radiusButtonTitle(0, 0, 1000), "1000米");
  // The keys are C strings, so their characters are compared and not their addresses.
  EXPECT_STREQ(filterButtonKey(FilterKind::Sort, true), "I_CPO_SORT_BTN");
  EXPECT_STREQ(filterButtonKey(FilterKind::Radius, false), "I_S_C_F_D");
}

TEST(ResultListRules, ExplanationCutsLongKeywords) {
  const std::string k25 = "一二三四五六七八九十一二三四五六七八九十一二三四五";
  const std::string k26 = k25 + "六";
  EXPECT_EQ(cutKeyword(k25), k25);
  // The limit counts characters, not bytes. 25 characters pass whole, while 26 are cut to the
  // first 24 followed by three dots.
  EXPECT_EQ(cutKeyword(k26), "一二三四五六七八九十一二三四五六七八九十一二三四...");
  EXPECT_EQ(choiceExplanation("合肥市", "长江大桥", "以下城市有结果，请选择："),
            "在合肥市没有找到“长江大桥”，以下城市有结果，请选择：");
}

TEST(ResultListRules, BusLineDescriptions) {
  // Separate end points are joined with spaces around the dash. Without them the text between the
  // brackets of the name is taken as it stands, and a name without brackets gives no description.
  EXPECT_EQ(busLineFromToDescription(Value::dictionary({{"name", "1路"}, {"from", "火车站"}, {"to", "大学城"}})),
            "火车站 - 大学城");
  EXPECT_EQ(busLineFromToDescription(Value::dictionary({{"name", "1路(火车站-大学城)"}})), "火车站-大学城");
  EXPECT_EQ(busLineFromToDescription(Value::dictionary({{"name", "1路"}})), std::nullopt);
  EXPECT_TRUE(busLineIsSubway(Value::dictionary({{"CO", "1"}})));
  // A record without the "CO" field counts as an ordinary bus line.
  EXPECT_FALSE(busLineIsSubway(Value::dictionary({{"name", "1路"}})));
}

TEST(CategoryGridItem, KeepsItsPictureAndWord) {
  auto item = POISearchCategoryCellItem::itemWithImageName("category_bus.png", "公交站");
  EXPECT_EQ(item->image(), "category_bus.png");
  EXPECT_EQ(item->text(), "公交站");
}

}  // namespace
