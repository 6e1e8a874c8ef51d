// The place-search answer parser over answers shaped as the server sends them, and over broken
// ones: every unusable answer is -1, nothing throws, extras of the wrong kind are ignored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/poi_search_parser.hpp"

namespace {

using platform::Value;

// One unusable answer. `what` is printed when a check fails and takes no part in the parsing.
struct Refusal {
  const char* what;
  const char* text;
};

class UnusableAnswer : public testing::TestWithParam<Refusal> {};

// Gives each text to a fresh parser, so nothing read from one case can hide a mistake in another.
// The empty result table matters as much as the -1: a refused answer must not leave half of its
// places behind.
TEST_P(UnusableAnswer, IsMinusOne) {
  POISearchParser parser;
  EXPECT_EQ(parser.parseSearchResult(GetParam().text), -1) << GetParam().what;
  EXPECT_TRUE(parser.resultTable().empty());
}

// The cases go from text that is no JSON at all to well-formed answers with one unusable part. The
// "an error code" case carries a complete place list, so its -1 can come only from the error
// field. A new case should likewise break one thing and leave the rest usable, or it no longer
// shows which check refused it.
INSTANTIATE_TEST_SUITE_P(
    Answers, UnusableAnswer,
    testing::Values(
        Refusal{"empty text", ""}, Refusal{"not JSON", "rubbish"},
        Refusal{"an HTML error page",
                "<html><head><title>502 Bad Gateway</title></head><body><h1>Bad Gateway</h1></body></html>"},
        Refusal{"a cut answer", R"({"info":{"type":6,"error":0,"rnum":1},"detail":{"pois":[{"name":"包河)"},
        Refusal{"a JSON array", R"([{"info":{"type":6}}])"}, Refusal{"no info", R"({"detail":{}})"},
        Refusal{"info is a text", R"({"info":"ok"})"},
        Refusal{"an error code", R"({"info":{"type":6,"error":1,"rnum":1},"detail":{"pois":[{"name":"A"}]}})"},
        Refusal{"an error code as text", R"({"info":{"type":6,"error":"3"},"detail":{}})"},
        Refusal{"list without detail", R"({"info":{"type":6,"error":0,"rnum":1}})"},
        Refusal{"list whose detail is an array", R"({"info":{"type":11,"error":0,"rnum":1},"detail":[]})"},
        Refusal{"bus lines announced, none sent", R"({"info":{"type":6,"error":0,"linetotal":2},"detail":{}})"},
        Refusal{"bus lines of the wrong kind", R"({"info":{"type":6,"error":0,"linetotal":"1"},"detail":{"lines":{}}})"},
        Refusal{"places announced, none sent", R"({"info":{"type":6,"error":0,"rnum":3},"detail":{}})"},
        Refusal{"places of the wrong kind", R"({"info":{"type":6,"error":0,"rnum":3},"detail":{"pois":"A,B"}})"},
        Refusal{"city without city", R"({"info":{"type":9,"error":0},"detail":{}})"},
        Refusal{"city whose area is a text",
                R"({"info":{"type":9,"error":0},"detail":{"city":{"cname":"合肥市","ccode":1},"area":"蜀山区"}})"},
        Refusal{"other cities without result", R"({"info":{"type":8,"error":0},"detail":{"result":{}}})"},
        Refusal{"other cities with a text group",
                R"({"info":{"type":8,"error":0},"detail":{"result":[{"cities":[]},"北京"]}})"},
        Refusal{"other cities whose cities is a number",
                R"({"info":{"type":8,"error":0},"detail":{"result":[{"cities":3}]}})"}));

// Reads one answer that has every extra of a place page at once. The same kind of value comes as a
// number, a text or a boolean, and the getters must give the same plain types for each.
TEST(POISearchParserTest, ReadsAPageOfPlacesWithItsSideInformation) {
  // The text among the places and the mixed coordinates (quoted for the first place, bare numbers
  // for the last) are deliberate input. Tidying them would drop the checks on skipping and on
  // conversion.
  const std::string answer = R"({
    "info": {"type": 6, "error": 0, "marks": 1, "linetotal": "1", "isshowmap": "true", "discount_search": 0,
             "rnum": 3, "landmark": "2", "total": 250, "foldtype": 4, "foldnum": 2},
    "detail": {
      "lines": [{"name": "1路"}],
      "qchint": [{"word": "包河公园"}],
      "pois": [{"uid": "a", "name": "包河公园", "pointx": "13056438", "pointy": "3744209"},
               "a text among places",
               {"name": "逍遥津公园", "pointx": 13052000, "pointy": 3747000}],
      "subcatalog": {"公园": ["公园", {"code": 1, "湖泊": []}]},
      "catalog_name": "公园",
      "sort_field": [{"stype": "0", "desc": "默认排序"}, {"stype": "1", "desc": "距离优先"}],
      "first_rank": "0",
      "del_dfrank": true,
      "center": {"radius": "3000", "extend_type": 1}
    }})";
  POISearchParser parser;
  // An assertion rather than an expectation, since the getters below mean nothing if the answer
  // was refused.
  ASSERT_EQ(parser.parseSearchResult(answer), 0);
  EXPECT_EQ(parser.resultType(), 6);
  EXPECT_TRUE(parser.hasMarks());
  EXPECT_EQ(parser.lineTotal(), 1);
  EXPECT_TRUE(parser.isShowMap());
  EXPECT_FALSE(parser.discount_search());
  // This is the announced rnum, not a count of what was kept: it stays 3 although one of the three
  // entries is dropped below.
  EXPECT_EQ(parser.number(), 3);
  EXPECT_EQ(parser.landmarkIndex(), 2);
  EXPECT_EQ(parser.totalNumber(), 250) << "the parser does not cap; the manager does";
  EXPECT_EQ(parser.foldType(), 4);
  EXPECT_EQ(parser.foldNum(), 2);
  EXPECT_EQ(parser.linesOfFirstPage()[0]["name"].asString(), "1路");
  EXPECT_EQ(parser.qcHint()[0]["word"].asString(), "包河公园");
  ASSERT_EQ(parser.resultTable().size(), 2u) << "the text entry is skipped";
  EXPECT_EQ(parser.resultTable()[0]->name(), "包河公园");
  EXPECT_EQ(parser.resultTable()[1]->name(), "逍遥津公园");
  EXPECT_EQ(parser.resultTable()[1]->uid(), "") << "a place without uid gets an empty one";
  EXPECT_TRUE(parser.subCategory()["公园"].isArray());
  EXPECT_EQ(parser.catalog_name(), "公园");
  EXPECT_EQ(parser.sortOptions().size(), 2u);
  EXPECT_EQ(parser.firstSortRank(), "0");
  EXPECT_TRUE(parser.needsRemoveRecommendRankOption());
  // Both values come from "center", where the radius is a text and the type a number.
  EXPECT_EQ(parser.actualRadius(), 3000);
  EXPECT_EQ(parser.enlargeType(), 1);
  // The answer names no city, so city() must test false rather than hold an empty name.
  EXPECT_FALSE(parser.city());
}

// The head is read before the error code is judged. Marks, line total and the map flag therefore
// survive a -1, while the place list, though present in the answer, is not touched.
TEST(POISearchParserTest, AnErrorAnswerKeepsTheHeadReadBeforeIt) {
  POISearchParser parser;
  EXPECT_EQ(parser.parseSearchResult(
                R"({"info":{"type":6,"error":1,"marks":1,"linetotal":4,"isshowmap":1,"rnum":1},
                    "detail":{"lines":[],"pois":[{"name":"A"}]}})"),
            -1);
  EXPECT_TRUE(parser.hasMarks());
  EXPECT_EQ(parser.lineTotal(), 4);
  EXPECT_TRUE(parser.isShowMap());
  EXPECT_TRUE(parser.resultTable().empty());
}

// Answers that read as 0 and what of them must (not) be taken.
struct ReadCase {
  const char* what;
  const char* text;
  // Expected number of places kept, which may be lower than the rnum in the text.
  size_t places;
  // Whether sortOptions() must be something other than null.
  bool sortOptions;
  // Expected sub-categories; `{}` in a case is a default-constructed Value, meaning none were
  // taken.
  Value subCategory;
};

class ReadAnswer : public testing::TestWithParam<ReadCase> {};

// The return value alone does not tell these answers apart, as each reads as 0. What was taken
// from them is compared instead.
TEST_P(ReadAnswer, ReadsWhatTheTypeCarries) {
  const ReadCase& c = GetParam();
  POISearchParser parser;
  ASSERT_EQ(parser.parseSearchResult(c.text), 0) << c.what;
  EXPECT_EQ(parser.resultTable().size(), c.places) << c.what;
  EXPECT_EQ(!parser.sortOptions().isNull(), c.sortOptions) << c.what;
  EXPECT_EQ(parser.subCategory(), c.subCategory) << c.what;
}

// A missing error field counts as no error, as the type 10 case shows. The last case marks a
// border: a "pois" array holding nothing but wrong kinds reads as 0 with no places, whereas a
// "pois" that is no array at all is refused with -1.
INSTANTIATE_TEST_SUITE_P(
    Answers, ReadAnswer,
    testing::Values(
        ReadCase{"type 7 reads only the head", R"({"info":{"type":7,"error":0,"rnum":2},"detail":"x"})", 0, false, {}},
        ReadCase{"type 10 likewise", R"({"info":{"type":"10"}})", 0, false, {}},
        ReadCase{"no places stops before sorts and sub-categories",
                 R"({"info":{"type":6,"error":0,"rnum":0},"detail":{"sort_field":[{"stype":"1"}],"subcatalog":"美食"}})",
                 0, false, {}},
        ReadCase{"a text sub-catalog is a category without sub-categories",
                 R"({"info":{"type":6,"rnum":1},"detail":{"pois":[{"name":"A"}],"subcatalog":"美食"}})", 1, false,
                 Value::dictionary({{"美食", Value::array()}})},
        ReadCase{"extras of the wrong kind are ignored",
                 R"({"info":{"type":6,"rnum":"1"},"detail":{"pois":[{"name":"A"}],"qchint":"x","sort_field":{},
                     "subcatalog":5,"center":[3000]}})",
                 1, false, {}},
        ReadCase{"rnum as a number with places of wrong kinds only",
                 R"({"info":{"type":11,"rnum":2},"detail":{"pois":[1,null,[]]}})", 0, false, {}}));

// With an area in the answer its point replaces the city's, and isArea() tells whether the area's
// code differs from the city's 340100. 340104 differs and gives true; the text "340100" equals the
// number and gives false; without an area the city's own 13054436 stays.
TEST(POISearchParserTest, CityAnswerTakesTheDistrictPointAndTellsAnotherCode) {
  struct Case {
    const char* area;
    const char* x;
    bool isArea;
  };
  for (const Case& c : {Case{R"(,"area":{"pointx":"13048078","pointy":"3739672","ccode":340104})", "13048078", true},
                        Case{R"(,"area":{"pointx":13048000,"pointy":3739000,"ccode":"340100"})", "13048000", false},
                        Case{"", "13054436", false}}) {
    // The city object is closed before c.area is added, so the area becomes its sibling inside
    // "detail". That is why each area text starts with a comma.
    const std::string text = std::string(R"({"info":{"type":9,"error":0},"detail":{"city":{"cname":"合肥市",)") +
                             R"("pointx":"13054436","pointy":"3745303","ccode":340100})" + c.area + "}}";
    POISearchParser parser;
    ASSERT_EQ(parser.parseSearchResult(text), 0) << text;
    EXPECT_EQ(parser.city(), "合肥市");
    // The coordinate is kept as text, also when it was sent as a number: 13048000 becomes
    // "13048000".
    EXPECT_EQ(parser.cityPointX(), c.x) << text;
    EXPECT_EQ(parser.isArea(), c.isArea) << text;
  }
}

// The groups are flattened into one list. The first group gives its two cities; the second has
// none, so the group's own dictionary is put in, which makes three entries and keeps the name
// "安徽省" readable.
TEST(POISearchParserTest, OtherCitiesListEveryCityAndKeepAnEmptyGroupWhole) {
  POISearchParser parser;
  ASSERT_EQ(parser.parseSearchResult(
                R"({"info":{"type":8,"error":0},"detail":{"result":[
                     {"cities":[{"cname":"合肥市","cnum":12},{"cname":"芜湖市","cnum":3}]},
                     {"cities":[],"name":"安徽省"}]}})"),
            0);
  const auto& list = parser.resultInOtherCity();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["cname"].asString(), "合肥市");
  EXPECT_EQ(list[1]["cnum"].asInt(), 3);
  EXPECT_EQ(list[2]["name"].asString(), "安徽省");
}

// Only the low byte of marks decides: 256 is 0x100, whose low byte is 0, so it reads as false,
// while 257 leaves 1 and reads as true.
TEST(POISearchParserTest, MarksAreOneByte) {
  for (const auto& [marks, expected] : std::vector<std::pair<std::string, bool>>{
           {"1", true}, {"256", false}, {"257", true}, {"\"2\"", true}, {"true", true}, {"0", false}}) {
    POISearchParser parser;
    // Type 7 needs nothing but the head, so the answer can do without a detail part.
    ASSERT_EQ(parser.parseSearchResult(R"({"info":{"type":7,"marks":)" + marks + "}}"), 0);
    EXPECT_EQ(parser.hasMarks(), expected) << marks;
  }
}

}  // namespace
