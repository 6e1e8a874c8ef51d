// The line record: its name and from-to text, the metro mark, the course and the stops built from
// the dictionary with each stop's course index, the frame, the nearest stop within 2000 m, and
// the archive form.
#include <gtest/gtest.h>

#include "core/coordinate_transformer.hpp"
#include "search/busline/json_busline_info.hpp"
#include "tests/search/busline/busline_test_support.hpp"

using platform::Value;
using buslinetest::line;
using buslinetest::station;

namespace {

// These tests fix what a line record works out from its dictionary. The constructor and
// setDictionary turn the semicolon-separated points into client coordinates and give the stops
// their indices into that course; the frame and the nearest-stop search then rest on these lists,
// and the archive has to bring them back. Most course dictionaries come from the helper line,
// whose numbers put the stops on an eleven-point course. The first test needs no course, only the
// name, from and to.
TEST(JsonBuslineInfo, NameAndFromToText) {
  struct Case {
    Value dictionary;
    std::optional<std::string> name, fromTo;
  };
  // A closing bracket with a hyphen leaves the name and becomes the text; the one around 夜班 has no
  // hyphen and stays. Separate from and to values win over the bracket, giving 东 - 西 instead of
  // 甲-乙, but from alone gives no text.
  const std::vector<Case> cases = {
      {Value::dictionary({{"name", "1路(科学大道站-休宁路站)"}}), "1路", "科学大道站-休宁路站"},
      {Value::dictionary({{"name", "1路(夜班)"}}), "1路(夜班)", std::nullopt},
      {Value::dictionary({{"name", "1路(甲-乙)"}, {"from", "东"}, {"to", "西"}}), "1路", "东 - 西"},
      {Value::dictionary({{"name", "地铁1号线"}}), "地铁1号线", std::nullopt},
      {Value::dictionary({{"name", "a(b-c)d(e)"}}), "a(b-c)d(e)", "b-c"},
      {Value::dictionary({{"from", "东"}}), std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const JsonBuslineInfo info(c.dictionary);
    EXPECT_EQ(info.name(), c.name) << *platform::writeJSON(c.dictionary);
    EXPECT_EQ(info.fromToDescription(), c.fromTo) << *platform::writeJSON(c.dictionary);
  }
}

TEST(JsonBuslineInfo, OnlyTheMetroCompanyMarksAMetroLine) {
  // The company code counts only as a string: the number 271022 does not mark a metro line.
  for (const auto& [co, metro] : std::vector<std::pair<Value, bool>>{
           {Value("271022"), true}, {Value("0"), false}, {Value(271022), false}, {Value(), false}}) {
    EXPECT_EQ(JsonBuslineInfo(Value::dictionary({{"CO", co}})).isSubway(), metro) << co.asString();
  }
}

TEST(JsonBuslineInfo, WithoutPointsTheDerivedListsStayAsTheyWere) {
  JsonBuslineInfo info(Value::dictionary({{"stations", Value::array({station("甲", 1, 2)})}}));
  EXPECT_TRUE(info.points().empty());
  EXPECT_TRUE(info.annotations().empty());
  EXPECT_TRUE(info.annotationIndexOnline().empty());
  EXPECT_EQ(info.lineFrame(), GVRect{});
  info.setDictionary(line("L", {0, 5, 10}));
  ASSERT_EQ(info.annotations().size(), 3u);
  info.setDictionary(Value::dictionary({{"name", "2路"}}));
  EXPECT_EQ(info.annotations().size(), 3u) << "a dictionary without points keeps the lists";
  EXPECT_EQ(info.points().size(), 11u);
}

TEST(JsonBuslineInfo, StopsTakeTheNearestCoursePointsInOrderTheEarlierOfATie) {
  // Five stops on an eleven-point course; the fourth lies between points 7 and 8 (a tie).
  Value dictionary = line("L", {0, 2, 5, 0, 10});
  Value stations = dictionary["stations"];
  // Course points are 100 units apart, so 750 lies 50 from point 7 at 700 and 50 from point 8 at
  // 800; the index expected below is 7.
  Value tie = station("站4", 13050000 + 750, 3745400);
  Value rebuilt = Value::array();
  for (size_t i = 0; i < stations.size(); ++i) rebuilt.push(i == 3 ? tie : stations[i]);
  dictionary.set("stations", rebuilt);
  const JsonBuslineInfo info(dictionary);
  EXPECT_EQ(info.annotationIndexOnline(), (std::vector<int32_t>{0, 2, 5, 7, 10}));
  EXPECT_EQ(info.annotations()[1]->name(), "站2");

  // A stop behind the one before it takes that one's index: indices never go down.
  const JsonBuslineInfo back(line("L", {0, 6, 2, 10}));
  EXPECT_EQ(back.annotationIndexOnline(), (std::vector<int32_t>{0, 6, 6, 10}));
  // One stop and several points: 0 and the last point; points and no stops likewise.
  EXPECT_EQ(JsonBuslineInfo(line("L", {4})).annotationIndexOnline(), (std::vector<int32_t>{0, 10}));
  EXPECT_EQ(JsonBuslineInfo(line("L", {})).annotationIndexOnline(), (std::vector<int32_t>{0, 10}));
}

TEST(JsonBuslineInfo, CourseTextThatDoesNotReadKeepsTheRest) {
  const JsonBuslineInfo info(Value::dictionary({{"points", "13050000,3745400;x,3745400;13050100;;13050200,3745400;"}}));
  // The piece "x,3745400" is kept with its x read as 0, while 13050100 has no comma and is dropped
  // like the empty pieces. That leaves the first point, the zero one and 13050200.
  ASSERT_EQ(info.points().size(), 3u);
  EXPECT_EQ(info.points()[1].x, CoordinateTransformer::serverToClientX(0));
  EXPECT_EQ(info.points()[2].x, CoordinateTransformer::serverToClientX(13050200));
  EXPECT_EQ(info.lineFrame().origin.x, info.points()[1].x);
}

TEST(JsonBuslineInfo, NearestStopMustBeStrictlyCloserThan2000Metres) {
  const JsonBuslineInfo info(line("L", {0, 10}));
  const _ZGMapPoint stop = info.annotations()[0]->coordinate();
  // Westward from the first stop, to the last map unit still under 2000 m.
  int32_t dx = 0;
  while (CoordinateTransformer::distanceBetweenClientPoint1({stop.x - dx - 1, stop.y}, stop) < 2000.0) ++dx;
  GVRect fitted{};
  const _ZGMapPoint inside{stop.x - dx, stop.y};
  EXPECT_EQ(info.nearestAcceptableStopFromPoint(inside, &fitted), info.annotations()[0]);
  // The rectangle is centred on the asked point and reaches twice the distance to the stop: with a
  // dx of 100 it would run from 200 left to 200 right, the stop lying at 100. Both points share
  // one y, so the height is 0.
  EXPECT_EQ(fitted, (GVRect{{inside.x - 2 * dx, inside.y}, {4 * dx, 0}}));
  EXPECT_FALSE(info.nearestAcceptableStopFromPoint({stop.x - dx - 1, stop.y}, nullptr));
  EXPECT_FALSE(JsonBuslineInfo().nearestAcceptableStopFromPoint(stop, nullptr));
}

TEST(JsonBuslineInfo, ArchiveFormReadsBackTheSameLine) {
  const JsonBuslineInfo info(line("L", {0, 5, 10}));
  NSDataArchive archive;
  info.save(archive);
  NSDataArchive reading(archive.data());
  JsonBuslineInfo back;
  ASSERT_TRUE(back.load(reading));
  EXPECT_EQ(back.dictionary(), info.dictionary());
  EXPECT_EQ(back.points(), info.points());
  EXPECT_EQ(back.annotationIndexOnline(), info.annotationIndexOnline());
  EXPECT_EQ(back.annotations().size(), 3u);

  NSDataArchive truncated(platform::Data(archive.data().begin(), archive.data().begin() + 10));
  JsonBuslineInfo untouched(line("M", {0}));
  EXPECT_FALSE(untouched.load(truncated));
  // A load that fails has to leave the record as it was, so a partly read archive must not replace
  // the old dictionary.
  EXPECT_EQ(untouched.uid(), "M");
}

}  // namespace
