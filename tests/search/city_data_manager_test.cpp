// The built-in city table: lookups by the names the service and the screens use, the fixed rows,
// and the generated centres.
#include <gtest/gtest.h>

#include <map>

#include "core/coordinate_transformer.hpp"
#include "search/city_data_manager.hpp"

namespace {

// The shared table is just read by these tests; the one that adds rows makes its own manager.
const CityDataManager& table() { return CityDataManager::defaultManager(); }

TEST(CityDataManager, CityForKeyNormalisesTheName) {
  // The expected value is the name stored in the entry, which may differ from the key. 石河市子市 loses
  // both 市 and becomes 石河子; 塔城市 becomes 塔城, which has no entry, and is then found as 塔城地区. The key
  // 市 is left empty and finds nothing.
  struct Case {
    const char* key;
    const char* found;  // nullptr: no entry
  } const cases[] = {
      {"北京", "北京"},
      {"北京市", "北京"},
      {"石河市子市", "石河子"},  // every 市 goes, wherever it stands
      {"香港", "香港特别行政区"},
      {"香港市", "香港特别行政区"},
      {"香港特别行政区", "香港特别行政区"},
      {"澳门", "澳门特别行政区"},
      {"澳门市", "澳门特别行政区"},
      {"阿里", "阿里地区"},  // found on the second try, with 地区
      {"阿里地区", "阿里地区"},
      {"塔城市", "塔城地区"},
      {"广西壮族自治区", "广西壮族自治区"},
      {"海南", nullptr},  // the province is entered by its full name only
      {"全国", nullptr},
      {"巴黎", nullptr},
      {"", nullptr},
      {"市", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const auto city = table().cityForKey(c.key);
    if (!c.found) {
      EXPECT_EQ(city, nullptr);
      continue;
    }
    ASSERT_NE(city, nullptr);
    EXPECT_EQ(city->name(), c.found);
  }
}

// 北京 has level 10 in the table, as the fixed rows below show, so the 12 expected here cannot come
// from its row.
TEST(CityDataManager, ScaleForOtherCityIsTheCountryOrCityLevel) {
  EXPECT_EQ(CityDataManager::scaleForOtherCity("全国"), 3);
  EXPECT_EQ(CityDataManager::scaleForOtherCity("巴黎"), 12);
  EXPECT_EQ(CityDataManager::scaleForOtherCity("北京"), 12);  // the table is not consulted
  EXPECT_EQ(CityDataManager::scaleForOtherCity(""), 12);
}

TEST(CityDataManager, ScaleTextsGiveTheirLevels) {
  // A text that is not one of the known scales gives 10, the same level as 5km. The match is
  // exact: 5KM and 20km both end up there by the fallback.
  const std::map<std::string, int32_t> levels = {{"500m", 13}, {"1km", 12},  {"2.5km", 11}, {"5km", 10},
                                                 {"10km", 9},  {"50km", 8},  {"100km", 7},  {"250km", 6},
                                                 {"20km", 10}, {"", 10},     {"5KM", 10}};
  for (const auto& [text, level] : levels) EXPECT_EQ(CityDataManager::scaleLevelForText(text), level) << text;
}

TEST(CityDataManager, FixedRowsAreExact) {
  struct Row {
    const char* name;
    int32_t x, y, scale;
  } const rows[] = {
      {"北京", 221015799, 101716487, 10},    {"上海", 224794297, 109682590, 10},
      {"澳门特别行政区", 218886067, 117234609, 11}, {"香港特别行政区", 219351553, 117137041, 10},
      {"阿拉尔", 194828874, 101094467, 13},  {"滁州", 222440727, 108742446, 12},
      {"达州", 214377224, 109701968, 9},     {"安徽省", 221670305, 109131813, 8},
      {"广东省", 218685894, 116486171, 7},   {"黑龙江省", 228649196, 95759379, 6},
      {"南沙群岛", 221134192, 125723187, 7},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto city = table().cityForKey(row.name);
    ASSERT_NE(city, nullptr);
    // The extra parentheses keep the macro from splitting the braced point at its comma.
    EXPECT_EQ(city->center(), (_ZGMapPoint{row.x, row.y}));
    EXPECT_EQ(city->scale(), row.scale);
  }
}

TEST(CityDataManager, EveryRowHasItsScale) {
  const std::map<int32_t, std::vector<std::string>> listed = {
      {13, {"阿拉尔", "阿拉善盟", "果洛"}},
      {12, {"滁州", "贵港", "黑河", "塔城地区", "吐鲁番"}},
      {11, {"澳门特别行政区", "阿克苏", "阿勒泰", "阿里地区", "安顺", "白银", "蚌埠", "宝鸡", "保定", "北海", "滨州",
            "楚雄", "鄂尔多斯", "恩施", "防城港", "海西", "和田地区", "怀化", "黄冈", "克孜勒苏", "临夏", "莆田",
            "清远", "日喀则", "神农架", "石嘴山", "图木舒克", "威海", "玉树", "枣庄", "舟山", "珠海"}},
      {9, {"白沙", "达州", "大兴安岭", "德宏", "甘孜", "陵水", "黔南"}},
      {8, {"安徽省", "海南省"}},
      {7, {"福建省", "广东省", "广西壮族自治区", "贵州省", "河北省", "河南省", "湖南省", "江苏省", "江西省",
           "吉林省", "辽宁省", "宁夏回族自治区", "山东省", "山西省", "陕西省", "云南省", "浙江省", "南沙群岛",
           "西沙群岛", "中沙群岛"}},
      {6, {"甘肃省", "湖北省", "青海省", "四川省", "新疆维吾尔自治区", "西藏自治区", "黑龙江省", "内蒙古自治区"}},
  };
  // Counts the rows at each level. Together with the lookup of each name this makes the lists
  // exact: a further row at a listed level changes the count, and a row moved to another level
  // fails its own check.
  std::map<int32_t, size_t> rowsAtLevel;
  for (const auto& city : table().cities()) ++rowsAtLevel[city->scale()];
  for (const auto& [level, names] : listed) {
    EXPECT_EQ(rowsAtLevel[level], names.size()) << "level " << level;
    for (const std::string& name : names) {
      const auto city = table().cityForKey(name);
      ASSERT_NE(city, nullptr) << name;
      EXPECT_EQ(city->scale(), level) << name;
    }
  }
  // Level 10 is checked by number alone. The lists above name 77 rows, and 77 + 317 = 394, the
  // size of the table, so no row can have a level outside these.
  EXPECT_EQ(rowsAtLevel[10], 317u);
  EXPECT_EQ(table().cities().size(), 394u);
}

TEST(CityDataManager, EveryCentreLiesInChina) {
  for (const auto& city : table().cities()) {
    // The centres are stored as map points, not degrees, and have to be converted before they can
    // be compared with the bounds.
    const _ZGLocationCoordinate2D where = CoordinateTransformer::clientPointToCoordinate(city->center());
    EXPECT_GE(where.longitude, 73.4) << city->name();
    EXPECT_LE(where.longitude, 135.1) << city->name();
    EXPECT_GE(where.latitude, 3.8) << city->name();
    EXPECT_LE(where.latitude, 53.6) << city->name();
  }
}

// The second row brings a scale text that is not known, so the level becomes the fallback 10
// instead of keeping the 12 that 1km gave. The size of 1 shows that the row was replaced and not
// added beside the first. A manager of its own keeps the shared table unchanged.
TEST(CityDataManager, ALaterRowReplacesAnEarlierOneOfTheSameName) {
  CityDataManager manager;
  manager.addCity("甲", 1, 2, "1km");
  manager.addCity("甲", 3, 4, "no such scale");
  const auto city = manager.cityForKey("甲市");
  ASSERT_NE(city, nullptr);
  EXPECT_EQ(city->center(), (_ZGMapPoint{3, 4}));
  EXPECT_EQ(city->scale(), 10);
  EXPECT_EQ(manager.cities().size(), 1u);
}

}  // namespace
