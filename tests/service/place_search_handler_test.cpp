// Place search of the service, read back by the app's own answer parser: what a keyword matches
// (names, pinyin, initials, category words), nearby radius and sort, the city, other-city,
// correction and empty forms, the dots of a rectangle in GB 18030, and malformed requests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/nsdata_gzip.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/percent_escape.hpp"
#include "search/poi_search_parser.hpp"
#include "service/road_network.hpp"
#include "tests/service/service_test_support.hpp"

namespace {

const std::string kHefei = "%E5%90%88%E8%82%A5%E5%B8%82";

std::string utf8(std::string_view text) { return platform::escapeURLArgument(text); }
std::string gb18030(std::string_view text) {
  return *platform::addingPercentEscapes(text, platform::TextEncoding::GB18030, {}, platform::kURLArgumentCharactersToEscape);
}

std::string cityTarget(std::string_view keyword, std::string_view extra = "", const std::string& city = kHefei) {
  return "/?qt=mpoi&s=2&fm=1&enable_xp=1&rn=10&pn=0&c=" + city + "&wd=" + utf8(keyword) +
         "&rl=10&b=13040000,3755000,13065000,3735000&cpos=0,0&nf=1&nj=0" + std::string(extra) + "&pf=linux";
}
std::string aroundTarget(std::string_view keyword, int radius, std::string_view extra = "") {
  return "/?qt=rn&s=2&fm=1&st=0&enable_xp=1&r=" + std::to_string(radius) + "&rn=10&pn=0&c=" + kHefei +
         "&wd=" + utf8(keyword) + "&px=13054436&py=3745303&nf=1" + std::string(extra);
}

// The answer's text as the app reads it (inflated), or "" for a refused request.
std::string answerText(const std::string& target, int expectedStatus = 200) {
  const ServiceAnswer answer = sampleService().answer(target, kMorningRush);
  EXPECT_EQ(answer.status, expectedStatus) << target << " " << answer.error;
  if (answer.status != 200) return {};
  const auto inflated = inflateValue(answer.body);
  EXPECT_TRUE(inflated) << target;
  return inflated ? std::string(inflated->begin(), inflated->end()) : std::string();
}

struct Parsed {
  int32_t status = -1;
  std::unique_ptr<POISearchParser> parser = std::make_unique<POISearchParser>();
  std::vector<std::string> names;
};

Parsed parse(const std::string& target) {
  Parsed parsed;
  parsed.status = parsed.parser->parseSearchResult(answerText(target));
  for (const auto& place : parsed.parser->resultTable()) parsed.names.push_back(place->name());
  return parsed;
}

bool contains(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(PlaceSearchHandler, AKeywordMatchesNamesPinyinInitialsAndCategories) {
  struct Case {
    const char* keyword;
    const char* expected;   // a place among the first page
    int minimumTotal;
  };
  for (const Case& c : {Case{"包河公园", "包河公园", 1}, Case{"科技", "科技馆", 1}, Case{"baohegongyuan", "包河公园", 1},
                        Case{"BaoHe", "包河公园", 10}, Case{"bhgy", "包河公园", 1}, Case{"银行", "滨湖中国银行", 60},
                        Case{"美食", "庐州烤鸭店", 30}, Case{"火锅", "蜀山火锅城", 5}, Case{"  逍遥津公园 ", "逍遥津公园", 1}}) {
    Parsed result = parse(cityTarget(c.keyword));
    ASSERT_EQ(result.status, 0) << c.keyword;
    EXPECT_EQ(result.parser->resultType(), 6) << c.keyword;
    EXPECT_GE(result.parser->totalNumber(), c.minimumTotal) << c.keyword;
    EXPECT_LE(result.names.size(), 10u) << c.keyword;
    EXPECT_TRUE(result.parser->hasMarks()) << c.keyword;
    // The page holds the best matches; a wanted place may sit on a later page only for wide words.
    if (result.parser->totalNumber() <= 10) {
      EXPECT_TRUE(contains(result.names, c.expected)) << c.keyword;
    }
  }
}

TEST(PlaceSearchHandler, PagesAndTotals) {
  Parsed first = parse(cityTarget("s"));
  EXPECT_GT(first.parser->totalNumber(), 100) << "the service counts everything; the client caps the list";
  std::vector<std::string> seen;
  for (int page = 0; page * 10 < first.parser->totalNumber(); ++page) {
    std::string target = cityTarget("s");
    target.replace(target.find("&pn=0"), 5, "&pn=" + std::to_string(page));
    Parsed next = parse(target);
    EXPECT_EQ(next.parser->number(), int32_t(next.names.size()));
    for (const auto& place : next.parser->resultTable()) seen.push_back(place->uid());
  }
  EXPECT_EQ(int(seen.size()), first.parser->totalNumber());
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end()) << "every place once across the pages";
  // Beyond the last page: an empty page of the same total.
  std::string beyond = cityTarget("s");
  beyond.replace(beyond.find("&pn=0"), 5, "&pn=40");
  EXPECT_EQ(parse(beyond).parser->number(), 0);
}

TEST(PlaceSearchHandler, CategoryWordsBringTheirSubCategories) {
  Parsed food = parse(cityTarget("美食"));
  EXPECT_EQ(food.parser->catalog_name(), "美食");
  ASSERT_TRUE(food.parser->subCategory()["美食"].isArray());
  EXPECT_GE(food.parser->subCategory()["美食"].size(), 2u);
  Parsed parking = parse(cityTarget("停车场"));
  EXPECT_TRUE(parking.parser->subCategory()["停车场"].isArray()) << "a category without choices comes as its name";
  Parsed sorted = parse(cityTarget("美食", "&ext=2"));
  ASSERT_GE(sorted.parser->sortOptions().size(), 3u);
  int last = 100;  // ratings run 0 to 100
  for (const auto& place : sorted.parser->resultTable()) {
    EXPECT_LE(place->cmtLevel(), last) << place->name();
    last = place->cmtLevel();
  }
}

TEST(PlaceSearchHandler, AnExactNameFoldsItsDuplicatesFirst) {
  Parsed folded = parse(cityTarget("老乡鸡"));
  EXPECT_EQ(folded.parser->foldType(), 4);
  EXPECT_EQ(folded.parser->foldNum(), 2);
  EXPECT_EQ(folded.names[0], "老乡鸡");
  EXPECT_EQ(folded.names[1], "老乡鸡");
  EXPECT_TRUE(folded.parser->isShowMap());
  std::string unfolded = cityTarget("老乡鸡");
  unfolded.replace(unfolded.find("&nf=1"), 5, "&nf=0");
  EXPECT_EQ(parse(unfolded).parser->foldType(), 0);
}

TEST(PlaceSearchHandler, NearbySearchWidensOnlyWhenNothingIsNear) {
  Parsed near = parse(aroundTarget("银行", 1000));
  EXPECT_EQ(near.parser->actualRadius(), 1000);
  EXPECT_EQ(near.parser->enlargeType(), 0);
  EXPECT_FALSE(near.names.empty());
  Parsed far = parse(aroundTarget("大蜀山国家森林公园", 1000));
  EXPECT_EQ(far.parser->actualRadius(), 10000);
  EXPECT_EQ(far.parser->enlargeType(), 1);
  EXPECT_EQ(far.names, (std::vector<std::string>{"大蜀山国家森林公园"}));
  Parsed nowhere = parse(aroundTarget("新桥国际机场", 1000));
  EXPECT_EQ(nowhere.parser->number(), 0) << "beyond every widening";
  // The coupon count: one place, and the total of those with coupons.
  Parsed coupons = parse(aroundTarget("优惠", 5000, "&dc=1"));
  EXPECT_TRUE(coupons.parser->discount_search());
  EXPECT_GT(coupons.parser->totalNumber(), 0);
  for (const auto& place : coupons.parser->resultTable()) EXPECT_TRUE(place->discountNumber().isNumber());
}

TEST(PlaceSearchHandler, CityOtherCityCorrectionAndEmptyForms) {
  Parsed district = parse(cityTarget("庐阳区"));
  EXPECT_EQ(district.parser->resultType(), 9);
  EXPECT_EQ(district.parser->city(), "合肥市");
  EXPECT_TRUE(district.parser->isArea());
  Parsed city = parse(cityTarget("合肥市"));
  EXPECT_FALSE(city.parser->isArea());
  EXPECT_EQ(city.parser->resultType(), 9);
  std::string noJump = cityTarget("合肥");
  noJump.replace(noJump.find("&nj=0"), 5, "&nj=1");
  EXPECT_TRUE(contains(parse(noJump).names, "合肥站"));

  for (const std::string& elsewhere : {utf8("北京市"), std::string(), utf8("乌鲁木齐")}) {
    Parsed other = parse(cityTarget("银行", "", elsewhere));
    EXPECT_EQ(other.parser->resultType(), 8) << elsewhere;
    ASSERT_EQ(other.parser->resultInOtherCity().size(), 1u);
    EXPECT_EQ(other.parser->resultInOtherCity()[0]["cname"].asString(), "合肥市");
    Parsed empty = parse(cityTarget("没有这种地方", "", elsewhere));
    EXPECT_EQ(empty.parser->resultType(), 6);
    EXPECT_EQ(empty.parser->number(), 0);
    EXPECT_TRUE(empty.parser->qcHint().isNull());
  }
  // A district name is a region of the sample city too.
  EXPECT_EQ(parse(cityTarget("银行", "", utf8("蜀山区"))).parser->resultType(), 6);

  // A keyword that finds nothing is offered the names read alike, or one character apart.
  struct Correction {
    const char* keyword;
    const char* hint;  // nullptr: none
  };
  for (const Correction c : {Correction{"包和公园", "包河公园"},  // read alike
                             Correction{"包山公园", "包河公园"},  // one character apart, read otherwise
                             Correction{"包山山园", nullptr}}) {  // two characters apart
    Parsed corrected = parse(cityTarget(c.keyword));
    EXPECT_EQ(corrected.parser->number(), 0) << c.keyword;
    if (!c.hint) {
      EXPECT_TRUE(corrected.parser->qcHint().isNull()) << c.keyword;
      continue;
    }
    ASSERT_TRUE(corrected.parser->qcHint().isArray()) << c.keyword;
    EXPECT_EQ(corrected.parser->qcHint()[0]["word"].asString(), c.hint) << c.keyword;
  }
}

TEST(PlaceSearchHandler, AKeywordOfFurtherCitiesOffersThemAndEachAnswersItsOwnPlaces) {
  // Not in the sample city: both further cities that have it, with their counts.
  Parsed offered = parse(cityTarget("长江大桥"));
  EXPECT_EQ(offered.parser->resultType(), 8);
  ASSERT_EQ(offered.parser->resultInOtherCity().size(), 2u);
  EXPECT_EQ(offered.parser->resultInOtherCity()[0]["cname"].asString(), "芜湖市");
  EXPECT_EQ(offered.parser->resultInOtherCity()[0]["cnum"].asInt(), 1);
  EXPECT_EQ(offered.parser->resultInOtherCity()[1]["cname"].asString(), "南京市");

  // The city picked, named with or without "市": a page of its own places, counted.
  for (const std::string& city : {utf8("芜湖市"), utf8("芜湖")}) {
    Parsed wuhu = parse(cityTarget("长江大桥", "", city));
    EXPECT_EQ(wuhu.parser->resultType(), 6) << city;
    EXPECT_EQ(wuhu.names, (std::vector<std::string>{"芜湖长江大桥"})) << city;
    EXPECT_EQ(wuhu.parser->totalNumber(), 1) << city;
  }
  // In a further city the sample city and the other further city are the elsewhere.
  Parsed fromNanjing = parse(cityTarget("银行", "", utf8("南京市")));
  EXPECT_EQ(fromNanjing.parser->resultType(), 8);
  ASSERT_EQ(fromNanjing.parser->resultInOtherCity().size(), 1u);
  EXPECT_EQ(fromNanjing.parser->resultInOtherCity()[0]["cname"].asString(), "合肥市");
  // The sample city's own keyword stays at home; a keyword nobody has stays empty.
  EXPECT_EQ(parse(cityTarget("酒店")).parser->resultType(), 6);
  Parsed nowhere = parse(cityTarget("没有这种地方", "", utf8("芜湖市")));
  EXPECT_EQ(nowhere.parser->resultType(), 6);
  EXPECT_EQ(nowhere.parser->number(), 0);
}

TEST(PlaceSearchHandler, DotsOfARectangleComeInGB18030) {
  const std::string target = "/?qt=synmks&s=2&fm=1&enable_xp=1&c=" + gb18030("合肥市") + "&wd=" + gb18030("银行") +
                             "&b=13040000,3735000,13065000,3755000&mp=150&pf=linux";
  ASSERT_NE(target.find("%BA%CF%B7%CA"), std::string::npos) << "合肥 in GB 18030 bytes";
  const auto root = platform::parseJSON(answerText(target));
  ASSERT_TRUE(root.ok());
  const auto& pois = root.value()["detail"]["pois"];
  EXPECT_GT(pois.size(), 10u);
  for (const auto& poi : pois.asArray()) {
    EXPECT_NE(poi["name"].asString().find("银行"), std::string::npos);
    const auto x = poi["pointx"].asInt();
    EXPECT_TRUE(x >= 13040000 && x <= 13065000) << x;
  }
  std::string few = target;
  few.replace(few.find("&mp=150"), 7, "&mp=3");
  EXPECT_EQ(platform::parseJSON(answerText(few)).value()["detail"]["pois"].size(), 3u);
  // "&" and "+" inside a keyword stay inside it.
  const std::string ampersand = "/?qt=synmks&s=2&fm=1&enable_xp=1&c=" + gb18030("合肥市") + "&wd=" + gb18030("A&B+C") +
                                "&b=0,0,1,1&mp=150";
  EXPECT_EQ(platform::parseJSON(answerText(ampersand)).value()["detail"]["pois"].size(), 0u);
}

TEST(PlaceSearchHandler, MalformedRequestsAreRefused) {
  const std::string base = "/?qt=mpoi&s=2&fm=1&enable_xp=1";
  for (const std::string& target : std::vector<std::string>{
           base + "&rn=10&pn=0&c=" + kHefei + "&rl=10&b=0,0,0,0&cpos=0,0",                       // no wd
           base + "&rn=10&pn=0&wd=a&b=0,0,0,0&cpos=0,0",                                          // no c
           base + "&rn=0&pn=0&c=x&wd=a&b=0,0,0,0&cpos=0,0",                                        // page size 0
           base + "&rn=10&pn=-1&c=x&wd=a&b=0,0,0,0&cpos=0,0",                                      // negative page
           base + "&rn=10&pn=0&c=x&wd=a&b=0,0,0&cpos=0,0",                                         // three corners
           base + "&rn=10&pn=0&c=x&wd=a&b=0,0,0,0,0&cpos=0,0",                                     // five
           base + "&rn=10&pn=0&c=x&wd=a&b=0,0,0,x&cpos=0,0",                                       // not a number
           base + "&rn=10&pn=0&c=x&wd=a&b=0,0,0,0&cpos=0",                                         // one coordinate
           base + "&rn=10&pn=0&c=x&wd=a&b=0,0,0,0&cpos=0,0&nf=2",                                  // a flag of 2
           base + "&rn=10&pn=0&c=x&wd=a&b=0,0,0,0&cpos=0,0&wd=b",                                  // wd twice
           base + "&rn=10&pn=0&c=x&wd=%E5%9&b=0,0,0,0&cpos=0,0",                                   // broken escape
           "/?qt=rn&s=2&r=0&rn=10&pn=0&c=x&wd=a&px=1&py=1",                                        // radius 0
           "/?qt=rn&s=2&r=100&rn=10&pn=0&c=x&wd=a&px=1",                                           // no py
           "/?qt=synmks&c=x&wd=a&b=0,0,0,0",                                                       // no mp
           "/?qt=synmks&c=x&wd=a&b=0,0,0,0&mp=0",                                                  // mp 0
       }) {
    answerText(target, 400);
  }
}

}  // namespace
