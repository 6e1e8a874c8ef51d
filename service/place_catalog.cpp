/*
 * Builds the list of searchable places once, in the constructor, and then answers lookups on
 * cities, districts and categories from it. Named places of the network come first, with the city
 * and its districts taken aside, then the transit stops not yet listed. Each place gets its
 * category from the end of its name through categoryTable, which also drives the static category
 * lookups. The reading index is built last from the finished list. content turns one place into
 * the dictionary that answers carry.
 */
#include "service/place_catalog.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "core/chinese_to_pinyin.hpp"
#include "platform/foundation/text_encoding.hpp"
#include "service/place_details.hpp"

namespace {

// Which words a name ends with put a place into a category and a sub-category; the first row that
// fits wins, so longer words stand before the shorter ones they end with.
struct CategoryWords {
  std::string_view category;
  std::string_view subCategory;
  std::vector<std::string_view> words;
  int poitype = 0;
};

// The row order matters twice: it decides which category a name gets, and it is the order in which
// categoryNames and subCategoriesOf list their words. A name ending in "口腔医院" also ends in "医院",
// so the general hospital row has to stay below the special ones.
const std::vector<CategoryWords>& categoryTable() {
  static const std::vector<CategoryWords> table = {
      {"美食", "火锅", {"火锅城"}},
      {"美食", "快餐", {"肯德基", "麦当劳", "必胜客", "老乡鸡"}},
      {"美食", "小吃", {"牛肉汤", "饺子馆", "面馆", "冬菇鸡饺"}},
      {"美食", "徽菜", {"徽菜馆", "同庆楼", "烤鸭店"}},
      {"美食", "咖啡", {"星巴克"}},
      {"酒店", "酒店", {"酒店"}},
      {"银行", "中国银行", {"中国银行"}},
      {"银行", "建设银行", {"建设银行"}},
      {"银行", "工商银行", {"工商银行"}},
      {"银行", "农业银行", {"农业银行"}},
      {"银行", "交通银行", {"交通银行"}},
      {"银行", "招商银行", {"招商银行"}},
      {"银行", "徽商银行", {"徽商银行"}},
      {"医院", "口腔医院", {"口腔医院"}},
      {"医院", "妇幼保健院", {"妇幼保健院"}},
      {"医院", "中医院", {"中医院"}},
      {"医院", "社区医院", {"社区卫生服务中心"}},
      {"医院", "综合医院", {"医院"}},
      {"学校", "大学", {"大学"}},
      {"学校", "中学", {"中学", "实验学校", "外国语学校"}},
      {"学校", "小学", {"附小"}},
      {"学校", "幼儿园", {"幼儿园"}},
      {"加油站", "中国石油", {"中国石油加油站"}},
      {"加油站", "中国石化", {"中国石化加油站"}},
      {"购物", "超市", {"超市"}},
      {"购物", "便利店", {"便利店"}},
      {"购物", "商场", {"购物中心", "广场", "商厦", "银泰中心", "之心城"}},
      {"购物", "书店", {"书店"}},
      {"购物", "药房", {"药房"}},
      {"公园", "公园", {"公园", "植物园"}},
      {"公园", "湖泊", {"湖", "水库", "河"}},
      {"小区", "小区", {"小区", "新村", "公寓", "华府", "名城", "苑", "家园"}},
      {"停车场", "停车场", {"停车场"}},
      {"地铁站", "地铁站", {"地铁站"}, 2},
      {"公交站", "公交站", {"公交站"}, 1},
      {"邮局", "邮政局", {"邮政局"}},
      {"景点", "文化场馆", {"博物院", "故居", "寺", "科技馆", "美术馆", "图书馆", "大剧院"}},
      {"政府机构", "政府", {"人民政府"}},
  };
  return table;
}

// The categories whose places have comment figures, and of those the ones that give coupons.
bool hasCommentFigures(std::string_view category) { return category == "美食" || category == "酒店" || category == "购物"; }
// Each category here must also be in hasCommentFigures, since coupons are worked out only for
// places that have comment figures.
bool givesCoupons(std::string_view category) { return category == "美食" || category == "购物"; }

// The 32-bit FNV-1a hash, which wraps on overflow. Reading the text as unsigned char keeps bytes
// above 127, as in Chinese names, from being sign-extended.
uint32_t fnv1a(std::string_view text) {
  uint32_t hash = 2166136261u;
  for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
  return hash;
}

const CategoryWords* categoryOfName(std::string_view name) {
  for (const CategoryWords& row : categoryTable()) {
    for (std::string_view word : row.words) {
      if (name.ends_with(word)) return &row;
    }
  }
  return nullptr;
}

// The sample city: its own name and code, and its districts, whose positions are the places of
// the same name in the network.
constexpr std::string_view kCityName = "合肥市";
constexpr std::string_view kCityPlaceName = "合肥";
constexpr int kCityCode = 340100;
constexpr std::array<std::pair<std::string_view, int>, 4> kDistricts = {
    {{"瑶海区", 340102}, {"庐阳区", 340103}, {"蜀山区", 340104}, {"包河区", 340111}}};

// Measures to the points of each link, not to the lines between them, and compares squared
// distances, which order the same without a root. Unnamed links are skipped, the first of equally
// near ones wins, and a network without named roads gives "".
std::string nearestRoad(const RoadNetwork& network, ServerPoint point) {
  double best = std::numeric_limits<double>::max();
  const std::string* name = nullptr;
  for (const RoadLink& link : network.links()) {
    if (link.name.empty()) continue;
    for (const ServerPoint& p : link.points) {
      const double dx = double(p.x) - point.x;
      const double dy = double(p.y) - point.y;
      const double d = dx * dx + dy * dy;
      if (d < best) {
        best = d;
        name = &link.name;
      }
    }
  }
  return name ? *name : std::string();
}

}  // namespace

PlaceCatalog::PlaceCatalog(const RoadNetwork& network, const std::string& dataDirectory) {
  regions_.LoadCityTable(dataDirectory + "rttcfg.dat");
  city_ = {std::string(kCityName), kCityCode, {}};
  ChineseToPinyin readings;
  readings.setBlankSeparator(true);
  readings.setPolyphone(true);
  // A copy made after the two settings above, so both converters split characters and handle
  // polyphones alike and differ only in the first-letter setting.
  ChineseToPinyin initials = readings;
  initials.setFirstLetterOnly(true);

  auto add = [&](const std::string& name, ServerPoint point, int poitype) {
    CatalogPlace place;
    // Numbered by position, from "hf1", so an id stays the same only while the network lists its
    // places and stops in the same order.
    place.uid = "hf" + std::to_string(places_.size() + 1);
    place.name = name;
    place.point = point;
    place.poitype = poitype;
    if (const CategoryWords* row = categoryOfName(name)) {
      place.category = row->category;
      place.subCategory = row->subCategory;
      // A type given by the caller wins over the table's. Places from the network come with 0, so
      // one whose name ends in "地铁站" becomes a subway station here.
      if (!place.poitype) place.poitype = row->poitype;
    }
    place.addr = nearestRoad(network, point);
    place.pinyin = readings.pinyinForChinese(name);
    place.initials = initials.pinyinForChinese(name);
    // All figures below come from this one hash. For 1228800 in a food place: 1 star, price 15 +
    // 4800 % 85 = 55, and 0 comments. 1228800 >> 12 is 300, which divides by 3, so there is a
    // coupon: 1 + 18 % 5 = 4 of them, with 20元 in the title.
    const uint32_t hash = fnv1a(place.uid + name);
    if (hasCommentFigures(place.category)) {
      place.starLevel = int(1 + hash % 5);
      place.price = place.category == "酒店" ? int(200 + hash % 600) : int(15 + (hash >> 8) % 85);
      place.commentCount = int((hash >> 4) % 300);
      if (givesCoupons(place.category) && (hash >> 12) % 3 == 0) {
        place.couponCount = int(1 + (hash >> 16) % 5);
        place.couponTitle = "到店消费立减" + std::to_string(5 * place.couponCount) + "元";
      }
    }
    places_.push_back(std::move(place));
  };

  for (const auto& [name, point] : network.places()) {
    // The city's entry only supplies its centre; it does not become a place itself.
    if (name == kCityPlaceName) {
      city_.point = point;
      continue;
    }
    bool district = false;
    for (const auto& [districtName, code] : kDistricts) {
      if (name == districtName) {
        districts_.push_back({name, code, point});
        district = true;
      }
    }
    if (!district) add(name, point, 0);
  }
  // Stops of the transit lines, once per name and position.
  for (const TransitLine& line : network.lines()) {
    for (const TransitStop& stop : line.stops) {
      bool seen = false;
      // Compares with the named places too, so a stop with the name and position of one is not
      // added again. The same name at another position becomes a place of its own.
      for (const CatalogPlace& place : places_) seen = seen || (place.name == stop.name && place.point == stop.point);
      if (!seen) add(stop.name, stop.point, line.type == 2 ? 2 : 1);
    }
  }
  // Needs the complete list, so it comes after both loops.
  readingIndex_ = PlaceReadingIndex(places_);
}

bool PlaceCatalog::isSampleCity(std::string_view cityName) const {
  if (cityName == city_.name || cityName == kCityPlaceName) return true;
  for (const CatalogArea& district : districts_) {
    if (cityName == district.name) return true;
  }
  // The region table is matched in GB18030 bytes, so the name is converted first; one that cannot
  // be converted, or is empty, is not the sample city.
  const auto gbk = platform::encodeText(cityName, platform::TextEncoding::GB18030);
  if (!gbk || gbk->empty()) return false;
  return regions_.MatchCity(std::string_view(reinterpret_cast<const char*>(gbk->data()), gbk->size())) >= 0;
}

std::optional<CatalogArea> PlaceCatalog::areaNamed(std::string_view keyword) const {
  if (keyword == city_.name || keyword == kCityPlaceName) return city_;
  for (const CatalogArea& district : districts_) {
    if (keyword == district.name) return district;
  }
  return std::nullopt;
}

std::optional<std::string> PlaceCatalog::categoryNamed(std::string_view word) {
  for (const CategoryWords& row : categoryTable()) {
    if (row.category == word) return std::string(row.category);
  }
  return std::nullopt;
}

// Some words are both category and sub-category, so "酒店" gives "酒店" as its own parent.
std::optional<std::string> PlaceCatalog::parentOf(std::string_view word) {
  for (const CategoryWords& row : categoryTable()) {
    if (row.subCategory == word) return std::string(row.category);
  }
  return std::nullopt;
}

std::vector<std::string> PlaceCatalog::categoryNames() {
  std::vector<std::string> names;
  for (const CategoryWords& row : categoryTable()) {
    if (std::find(names.begin(), names.end(), row.category) == names.end()) names.emplace_back(row.category);
  }
  return names;
}

std::vector<std::string> PlaceCatalog::subCategoriesOf(std::string_view category) const {
  std::vector<std::string> names;
  for (const CategoryWords& row : categoryTable()) {
    if (row.category != category) continue;
    bool used = false;
    // Comparing the sub-category alone is enough while no two categories in the table share a
    // sub-category word.
    for (const CatalogPlace& place : places_) used = used || place.subCategory == row.subCategory;
    bool listed = false;
    for (const std::string& name : names) listed = listed || name == row.subCategory;
    if (used && !listed) names.emplace_back(row.subCategory);
  }
  return names;
}

platform::Value PlaceCatalog::content(const CatalogPlace& place) {
  platform::Value content = platform::Value::dictionary({
      {"uid", place.uid},
      {"name", place.name},
      {"addr", place.addr},
      {"poitype", place.poitype},
      {"pointx", std::to_string(place.point.x)},
      {"pointy", std::to_string(place.point.y)},
      {"classes", place.category.empty() ? std::string() : place.category + ";" + place.subCategory},
  });
  // A star level of 0 leaves out richInfo here, and with it the coupon, which is nested inside.
  if (place.starLevel > 0) {
    platform::Value rich = platform::Value::dictionary({
        {"comment_num", place.commentCount},
        {"star_level", place.starLevel * 20},  // the cards read 0 to 100, 20 a star
        {"price", place.price},
    });
    if (place.couponCount > 0) {
      rich.set("m_coupon", platform::Value::dictionary({{"num", place.couponCount}, {"title", place.couponTitle}}));
    }
    content.set("richInfo", rich);
  }
  addCardDetails(content, place);
  return content;
}
