// The detail sources of the place cards: which kind a record gets, how each reads the detail
// answer (including answers of the wrong shape), and the rows of the stops.
#include <gtest/gtest.h>

#include <any>
#include <map>

#include "platform/foundation/notification_center.hpp"
#include "platform/ui/label.hpp"
#include "core/gv_json_serialization.hpp"
#include "search/bus_line_detail_query.hpp"
#include "search/bus_stop.hpp"
#include "search/normal_poi_detail.hpp"
#include "search/poi_detail.hpp"
#include "search/poi_detail_cells.hpp"
#include "search/subway_stop.hpp"
#include "widgets/gv_user_action_statistics.hpp"

namespace {

using platform::Value;

// Feeds detail answers as JSON text to the detail objects of place records, then checks the
// record, the rows built and what picking a row sets off. Each test makes a record, wraps it in a
// detail object and mostly calls parseDetail before reading addresses, row counts or cells,
// because those depend on the lines or exits parsed. A null from parseDetail does not by itself
// mean failure: the base class returns the record it filled, while NormalPOIDetail and BusStop
// return null even for answers they take data from, so their tests read the object's own state.
// The StopRows fixture swaps static hooks and puts empty ones back.
std::shared_ptr<JsonPOIInfo> record(Value content) { return JsonPOIInfo::initWithContent(content); }

// The position mixes a text and a number, and the answers used against it bring another name or
// position or none, so an overwritten value shows. Name and category hold the same text but are
// set separately, since the erase cell depends on the category.
std::shared_ptr<JsonPOIInfo> longPressedPoint() {
  auto point = record(Value::dictionary({{"name", "长按选择的点"}, {"pointx", "12958159.7"}, {"pointy", 4439504}}));
  point->setCategory("长按选择的点");
  return point;
}

// A missing view and a view that is no label both end in "<no label>", because dynamic_cast passes
// null on. The comparison then fails with a readable text instead of crashing, and stays distinct
// from a label that is rightly empty.
std::string labelText(platform::TableViewCell& cell, int tag) {
  auto* label = dynamic_cast<platform::Label*>(cell.viewWithTag(tag));
  return label ? label->text() : "<no label>";
}

// A stop's lines as the service sends them.
const char* const kThreeLines = R"({"info":{"error":0,"type":19},"detail":{"poi":{"uid":"s1","name":"西单","lines":[
  {"uid":"l1","name":"1路","from":"老山","to":"四惠","satime":"5:00","eatime":"23:00"},
  {"uid":"l2","name":"52路","from":"北京西站","to":"光华桥","satime":"5:30","eatime":"22:30"},
  {"uid":"l3","name":"夜1路","from":"老山","to":"四惠","satime":"23:30","eatime":"4:30"}]}}})";

// The uid is decisive before the poitype: type 1 without a uid, or with an empty one, still gets
// the base kind. With a uid, 2 means subway and 1 means bus, the latter given here as text, while
// 3 or no type falls back to normal.
TEST(POIDetail, FactoryPicksTheKindByUidAndPoitype) {
  struct Case {
    const char* name;
    Value content;
    const char* kind;
  } const cases[] = {
      {"no uid", Value::dictionary({{"poitype", 1}}), "base"},
      {"empty uid", Value::dictionary({{"uid", ""}, {"poitype", 1}}), "base"},
      {"subway", Value::dictionary({{"uid", "u"}, {"poitype", 2}}), "subway"},
      {"bus", Value::dictionary({{"uid", "u"}, {"poitype", "1"}}), "bus"},
      {"bus line", Value::dictionary({{"uid", "u"}, {"poitype", 3}}), "normal"},
      {"plain", Value::dictionary({{"uid", "u"}}), "normal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto poi = record(c.content);
    auto detail = POIDetail::poiDetailWithPOI(poi);
    EXPECT_EQ(detail->poiTest(), poi);
    // The casts are tried in order and the first match names the kind; "base" stands for matching
    // none of the three.
    const char* kind = dynamic_cast<SubwayStop*>(detail.get())        ? "subway"
                       : dynamic_cast<BusStop*>(detail.get())         ? "bus"
                       : dynamic_cast<NormalPOIDetail*>(detail.get()) ? "normal"
                                                                      : "base";
    EXPECT_STREQ(kind, c.kind);
  }
  // Even a null record must yield an object.
  EXPECT_NE(POIDetail::poiDetailWithPOI(nullptr), nullptr);
}

// The record is otherwise empty and the base class is built directly, so nothing but the category
// can decide. No category at all counts like an unknown one: neither erasable nor clickable.
TEST(POIDetail, CategoryDecidesTheEraseCellAndClickability) {
  struct Case {
    std::optional<std::string> category;
    bool erase, clickable;
  } const cases[] = {
      {"长按选择的点", true, false}, {"分享进来的点", true, false}, {"可点POI", false, true},
      {"我的位置", false, false},    {std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    auto poi = record(Value::dictionary());
    poi->setCategory(c.category);
    POIDetail detail(poi);
    EXPECT_EQ(detail.hasEraseAnnotationsCell(), c.erase) << c.category.value_or("nil");
    EXPECT_EQ(detail.isClickablePOI(), c.clickable) << c.category.value_or("nil");
  }
}

// The answer's fields go into the same record object, which is also what parseDetail returns. Name
// and position are the exceptions: whatever the record had before survives, even when the answer
// brings its own.
TEST(POIDetail, PlaceAnswersReplaceTheContentButKeepPositionAndName) {
  {
    SCOPED_TRACE("type 77");
    auto point = longPressedPoint();
    POIDetail detail(point);
    // For type 77 the place's fields sit directly under detail. The answer's own name and its
    // position "1", "2" must be lost in the merge.
    EXPECT_EQ(detail.parseDetail(R"({"info":{"error":0,"type":77},"detail":{"uid":"9","name":"某大厦",
        "addr":"长安街1号","pointx":"1","pointy":"2"}})"),
              point);
    EXPECT_EQ(point->name(), "长按选择的点");
    EXPECT_EQ(point->addr(), "长安街1号");
    EXPECT_EQ(point->uid(), "9");
    EXPECT_EQ(point->pointx().asString(), "12958159.7");
    EXPECT_EQ(point->pointy().asInt(), 4439504);
  }
  {
    SCOPED_TRACE("type 19 with street view");
    auto point = longPressedPoint();
    POIDetail detail(point);
    // Type 19 nests the place one level deeper, under poi, and the street view id comes from
    // xpinfo beside it. This info has no error field, which must pass as no error.
    EXPECT_EQ(detail.parseDetail(R"({"info":{"type":19},"detail":{"poi":{"uid":"7","addr":"西直门"},
        "xpinfo":{"svid":"sv1","x":1,"y":2}}})"),
              point);
    EXPECT_EQ(point->uid(), "7");
    EXPECT_EQ(point->addr(), "西直门");
    EXPECT_EQ(point->svid(), "sv1");
    EXPECT_EQ(point->name(), "长按选择的点");
    EXPECT_EQ(point->pointx().asString(), "12958159.7");
  }
  {
    SCOPED_TRACE("a record without a position stays without one");
    auto bare = record(Value::dictionary({{"name", "分享的点"}}));
    POIDetail detail(bare);
    ASSERT_NE(detail.parseDetail(R"({"info":{"error":0,"type":77},"detail":{"addr":"某处"}})"), nullptr);
    // Keeping the old position must not invent one, such as 0, when neither the record nor the
    // answer has any.
    EXPECT_TRUE(bare->pointx().isNull());
    EXPECT_EQ(bare->name(), "分享的点");
  }
}

// Covers text that is no JSON, JSON of the wrong root type, a missing or mistyped info, an error
// given as number or text, an unhandled or absent type, and a detail or poi that is no dictionary.
// Type 7 is refused here although NormalPOIDetail reads it. The last answer is cut off in the
// middle.
TEST(POIDetail, AnswersOfTheWrongShapeChangeNothing) {
  const char* const answers[] = {
      "",
      "<html><body>502 Bad Gateway</body></html>",
      "[1,2]",
      R"("text")",
      R"({"detail":{"uid":"9"}})",
      R"({"info":[],"detail":{"uid":"9"}})",
      R"({"info":{"error":1,"type":77},"detail":{"uid":"9"}})",
      R"({"info":{"error":"5","type":77},"detail":{"uid":"9"}})",
      R"({"info":{"error":0,"type":7},"detail":{"uid":"9"}})",
      R"({"info":{"error":0},"detail":{"uid":"9"}})",
      R"({"info":{"error":0,"type":77},"detail":"9"})",
      R"({"info":{"error":0,"type":19},"detail":[{"poi":{}}]})",
      R"({"info":{"error":0,"type":19},"detail":{"poi":"9"}})",
      R"({"info":{"error":0,"type":19},"detail":{}})",
      R"({"info":{"error":0,"type":19},"detail":{"poi":{"uid":"9")",
  };
  for (const char* answer : answers) {
    SCOPED_TRACE(answer);
    auto point = longPressedPoint();
    const Value before = point->dictionary();
    POIDetail detail(point);
    EXPECT_EQ(detail.parseDetail(answer), nullptr);
    // The whole content is compared, so a partly applied answer, for instance just the uid 9,
    // fails as well.
    EXPECT_EQ(point->dictionary(), before);
  }
}

// The text is taken from pinfo for types 7 and 77 and kept in the detail object, not in the
// record. A number such as 42 is not turned into text, and an error of 3 voids an otherwise good
// answer.
TEST(NormalPOIDetail, KeepsTheExtraInformationOfTypes7And77) {
  struct Case {
    const char* answer;
    const char* pInfo;
  } const cases[] = {
      {R"({"info":{"error":0,"type":7},"detail":{"pinfo":"营业时间 9:00-21:00"}})", "营业时间 9:00-21:00"},
      {R"({"info":{"error":0,"type":77},"detail":{"pinfo":"停车场"}})", "停车场"},
      {R"({"info":{"error":0,"type":19},"detail":{"pinfo":"x"}})", ""},
      {R"({"info":{"error":0,"type":7},"detail":{"pinfo":42}})", ""},
      {R"({"info":{"error":0,"type":7},"detail":["pinfo"]})", ""},
      {R"({"info":{"error":3,"type":7},"detail":{"pinfo":"x"}})", ""},
      {"<html></html>", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    auto poi = record(Value::dictionary({{"uid", "u1"}, {"name", "书店"}}));
    const Value before = poi->dictionary();
    NormalPOIDetail detail(poi);
    // Null is expected in every case, including the two whose text is kept, because the record
    // itself gains nothing.
    EXPECT_EQ(detail.parseDetail(c.answer), nullptr);
    EXPECT_EQ(poi->dictionary(), before);
    EXPECT_EQ(detail.pInfo(), c.pInfo);

    auto cell = loadPOIDetailCell(kPOIDetailBusCellLayout);
    // The return value tells whether there is something to show: true for a non-empty text, false
    // for an empty one.
    EXPECT_EQ(detail.configureInfoCell(*cell), *c.pInfo != '\0');
    if (*c.pInfo) {
      EXPECT_EQ(labelText(*cell, 1), c.pInfo);
    }
  }
}

// Records three side effects of picking a line: the action counts, the line queries as uid and
// station, and the texts sent to the search field.
class StopRows : public ::testing::Test {
 protected:
  void SetUp() override {
    GVUserActionStatistics::setCounter([this](std::string_view key) { ++counts[std::string(key)]; });
    BusLineDetailQuery::setHandler([this](const std::string& uid, const std::string& station) {
      queries.emplace_back(uid, station);
    });
    // any_cast throws unless the notification carries exactly a std::string, so a sender that
    // posts a string literal would break these tests.
    token = platform::NotificationCenter::defaultCenter().addObserver(
        GVSetMainPOISearchControllerTextNoitification,
        [this](const platform::Notification& note) { searchTexts.push_back(std::any_cast<std::string>(note.object)); });
  }
  // Both hooks are static and capture this fixture. Left in place, they would be called on a
  // destroyed object by whatever test comes next.
  void TearDown() override {
    GVUserActionStatistics::setCounter({});
    BusLineDetailQuery::setHandler({});
  }

  std::map<std::string, int> counts;
  std::vector<std::pair<std::string, std::string>> queries;
  std::vector<std::string> searchTexts;
  platform::ObserverToken token;
};

// Row 0 is the header and the lines follow it, so three lines make four rows.
TEST_F(StopRows, ABusStopListsItsLinesUnderAHeader) {
  BusStop stop(record(Value::dictionary({{"uid", "s1"}, {"name", "西单"}, {"poitype", 1}})));
  EXPECT_EQ(stop.address(), "[公交站]");
  // Before an answer arrives one row is already counted, though there is no title yet.
  EXPECT_EQ(stop.numberOfRowsInFlexSection(), 1);
  EXPECT_EQ(stop.titleForHeaderInFlexSection(), std::nullopt);
  EXPECT_EQ(stop.parseDetail(kThreeLines), nullptr);

  EXPECT_EQ(stop.address(), "[公交站] 3条线路经过");
  EXPECT_EQ(stop.numberOfRowsInFlexSection(), 4);
  EXPECT_EQ(stop.titleForHeaderInFlexSection(), "经过该站的线路及时间");
  EXPECT_EQ(stop.heightInFlexSection(0), 24);
  EXPECT_EQ(stop.heightInFlexSection(3), 60);

  auto header = stop.cellFor(nullptr, 0);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->reuseIdentifier(), "BusHeaderViewCellIdentifier");
  EXPECT_EQ(labelText(*header, 101), "经过该站的线路及时间");

  // Row 2 shows the second line because the header takes row 0. The tag is 1000 plus the line's
  // index, here 1000 + 1.
  auto second = stop.cellFor(nullptr, 2);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->tag(), 1001);
  EXPECT_EQ(second->reuseIdentifier(), "busCell");
  EXPECT_EQ(labelText(*second, 1), "52路\t 北京西站-光华桥");
  auto* background = dynamic_cast<platform::Button*>(second->viewWithTag(3));
  ASSERT_NE(background, nullptr);
  EXPECT_NE(background->backgroundImageForState(platform::ControlStateHighlighted), nullptr);
}

// The row passed to didSelectRowInFlexSection counts lines without the header: 1 opens l2, the
// line that cellFor shows at row 2. Mixing up the two numberings opens the neighbouring line.
TEST_F(StopRows, PickingALineOpensItFocusedOnTheStop) {
  BusStop stop(record(Value::dictionary({{"uid", "s1"}, {"name", "西单"}, {"poitype", 1}})));
  stop.parseDetail(kThreeLines);
  POIDetail::ControllerSlot next;
  EXPECT_TRUE(stop.didSelectRowInFlexSection(1, next));
  EXPECT_EQ(counts["I_PD_BUS"], 1);
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_EQ(queries[0], std::make_pair(std::string("l2"), std::string("西单")));
  EXPECT_EQ(searchTexts, std::vector<std::string>{"52路"});
  // The line is opened through the query handler, so no controller is handed back even though the
  // pick was accepted.
  EXPECT_EQ(next, nullptr);

  EXPECT_FALSE(stop.didSelectRowInFlexSection(3, next)) << "no fourth line";
  EXPECT_FALSE(stop.didSelectRowInFlexSection(-1, next));
  EXPECT_FALSE(stop.didTapAccessoryInFlexSection(1, next));
  // Refused picks must leave no trace: neither a query nor a count is added.
  EXPECT_EQ(queries.size(), 1u);
  EXPECT_EQ(counts["I_PD_BUS"], 1);
}

// Any of these answers leaves lines null, and the address and title stay as before an answer. Type
// 77 is refused even with a well-formed list, as is an error of 2.
TEST_F(StopRows, BusStopIgnoresLinesOfTheWrongShape) {
  const char* const answers[] = {
      R"({"info":{"error":0,"type":19},"detail":{"poi":{"lines":"1路"}}})",
      R"({"info":{"error":0,"type":19},"detail":{"poi":[]}})",
      R"({"info":{"error":0,"type":77},"detail":{"poi":{"lines":[{"name":"1路"}]}}})",
      R"({"info":{"error":2,"type":19},"detail":{"poi":{"lines":[{"name":"1路"}]}}})",
      "<html>",
  };
  for (const char* answer : answers) {
    SCOPED_TRACE(answer);
    BusStop stop(record(Value::dictionary({{"uid", "s1"}, {"poitype", 1}})));
    EXPECT_EQ(stop.parseDetail(answer), nullptr);
    EXPECT_TRUE(stop.lines().isNull());
    EXPECT_EQ(stop.address(), "[公交站]");
    EXPECT_EQ(stop.titleForHeaderInFlexSection(), std::nullopt);
  }
  BusStop odd(record(Value::dictionary({{"uid", "s1"}, {"poitype", 1}})));
  // The list is an array and is therefore kept, bad entries included; each entry is judged when it
  // is used.
  odd.parseDetail(R"({"info":{"error":0,"type":19},"detail":{"poi":{"lines":["1路",{"name":7}]}}})");
  POIDetail::ControllerSlot next;
  EXPECT_FALSE(odd.didSelectRowInFlexSection(0, next)) << "a line that is no dictionary opens nothing";
  auto cell = odd.cellFor(nullptr, 2);
  ASSERT_NE(cell, nullptr);
  // Row 2 is the second entry. Its number 7 is shown as text, and the missing ends leave just the
  // dash between them.
  EXPECT_EQ(labelText(*cell, 1), "7\t -");
}

// With no lines the address is the bare kind, with one line its name follows without a space, and
// from two lines on a space and the count follow. The transfer wording depends on trans, which may
// be true or 1. Lines without a name still count, as the three empty ones show.
TEST(SubwayStop, AddressNamesTheLinesAndTransfer) {
  struct Case {
    const char* poi;
    const char* address;
  } const cases[] = {
      {R"({})", "[地铁站]"},
      {R"({"lines":[]})", "[地铁站]"},
      {R"({"lines":[{"name":"地铁1号线"}]})", "[地铁站]地铁1号线"},
      {R"({"trans":true,"lines":[{"name":"地铁1号线"},{"name":"地铁4号线"}]})", "[地铁换乘站] 2条线路经过"},
      {R"({"trans":false,"lines":[{"name":"地铁1号线"},{"name":"地铁4号线"}]})", "[地铁站] 2条线路经过"},
      {R"({"trans":1,"lines":[{},{},{}]})", "[地铁换乘站] 3条线路经过"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.poi);
    SubwayStop stop(record(Value::dictionary({{"uid", "s"}, {"poitype", 2}})));
    // The case supplies the poi object; the appended braces close detail and the whole answer.
    stop.parseDetail(std::string(R"({"info":{"error":0,"type":19},"detail":{"poi":)") + c.poi + "}}");
    EXPECT_EQ(stop.address(), c.address);
  }
}

// Unlike the bus stop, the lines here go into the fixed section, which is null until lines are
// parsed. Two lines make three cells with the header in front, so cell 1 carries tag 1000 and cell
// 2 tag 1001.
TEST(SubwayStop, LinesFormTheFixSectionOnce) {
  SubwayStop stop(record(Value::dictionary({{"uid", "s"}, {"name", "西直门"}, {"poitype", 2}})));
  EXPECT_EQ(stop.fixSection(), nullptr);
  stop.parseDetail(R"({"info":{"error":0,"type":19},"detail":{"poi":{"trans":true,"lines":[
      {"uid":"a","name":"地铁2号线","from":"西直门","to":"积水潭","satime":"5:00","eatime":"23:00"},
      {"uid":"b","name":"地铁4号线","from":"安河桥北","to":"天宫院","satime":"5:00","eatime":"23:00"}]}}})");
  const POIDetail::Cells* cells = stop.fixSection();
  ASSERT_NE(cells, nullptr);
  ASSERT_EQ(cells->size(), 3u);
  EXPECT_EQ((*cells)[0]->reuseIdentifier(), "SubwayStopLineHeaderViewCellIdentifier");
  EXPECT_EQ(labelText(*(*cells)[0], 101), "经过该站的线路及时间");
  EXPECT_EQ((*cells)[1]->tag(), 1000);
  EXPECT_EQ((*cells)[2]->tag(), 1001);
  EXPECT_EQ(labelText(*(*cells)[2], 1), "地铁4号线\t 安河桥北-天宫院");
  // The same pointer must come back, so cells already handed out stay the ones in use.
  EXPECT_EQ(stop.fixSection(), cells) << "made once and kept";
  EXPECT_EQ((*stop.fixSection())[1], (*cells)[1]);
  EXPECT_EQ(stop.titleForHeaderInFixSection(), "经过该站的线路及时间");
  EXPECT_EQ(stop.heightForFixSection(0), 24);
  EXPECT_EQ(stop.heightForFixSection(1), 60);
}

// The exits lie beside poi under detail while the has_lms flag lies inside poi, so both places
// must be read before the rows can be decided.
TEST(SubwayStop, ExitsShowOnlyWithLandmarks) {
  const std::string exits = R"("exits":[{"name":"A口","landmarks":[{"name":"西直门外大街"},{"name":"北京北站"}]},
      {"name":"B口","landmarks":"none"}])";
  {
    SCOPED_TRACE("has_lms false");
    SubwayStop stop(record(Value::dictionary({{"uid", "s"}, {"poitype", 2}})));
    stop.parseDetail(R"({"info":{"error":0,"type":19},"detail":{"poi":{"has_lms":false},)" + exits + "}}");
    // The exits are parsed and held even without landmarks; it is the flag that keeps them from
    // becoming rows.
    EXPECT_EQ(stop.exits().size(), 2u);
    EXPECT_EQ(stop.numberOfRowsInFlexSection(), 0);
    EXPECT_EQ(stop.titleForHeaderInFlexSection(), std::nullopt);
  }
  {
    SCOPED_TRACE("has_lms true");
    SubwayStop stop(record(Value::dictionary({{"uid", "s"}, {"poitype", 2}})));
    stop.parseDetail(R"({"info":{"error":0,"type":19},"detail":{"poi":{"has_lms":true},)" + exits + "}}");
    // One header row plus two exits.
    EXPECT_EQ(stop.numberOfRowsInFlexSection(), 3);
    EXPECT_EQ(stop.titleForHeaderInFlexSection(), "地铁出口及附近地标");
    EXPECT_EQ(stop.heightInFlexSection(1), 80);
    auto header = stop.cellFor(nullptr, 0);
    EXPECT_EQ(header->reuseIdentifier(), "SubwayStopHeaderViewCellIdentifier");
    auto first = stop.cellFor(nullptr, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->reuseIdentifier(), "subwayCell");
    EXPECT_EQ(first->tag(), 1000);
    EXPECT_EQ(labelText(*first, 1), "A口");
    EXPECT_EQ(labelText(*first, 2), "西直门外大街、北京北站");
    EXPECT_FALSE(first->viewWithTag(3)->isUserInteractionEnabled());
    auto second = stop.cellFor(nullptr, 2);
    // This exit's landmarks are a text instead of a list, which must give an empty label and still
    // show the row.
    EXPECT_EQ(labelText(*second, 2), "");
    POIDetail::ControllerSlot next;
    EXPECT_FALSE(stop.didSelectRowInFlexSection(1, next));
  }
  {
    SCOPED_TRACE("exits of the wrong type stop the parse");
    SubwayStop stop(record(Value::dictionary({{"uid", "s"}, {"poitype", 2}})));
    // The poi here is well formed, yet none of it may be taken: the exits are checked first, and a
    // text in their place ends the parse before lines, transfer or landmarks are set.
    stop.parseDetail(R"({"info":{"error":0,"type":19},"detail":{"exits":"A口","poi":{"has_lms":true,"trans":true,
        "lines":[{"name":"地铁2号线"}]}}})");
    EXPECT_TRUE(stop.lines().isNull());
    EXPECT_FALSE(stop.isTransferStation());
    EXPECT_FALSE(stop.hasLandmarks());
    EXPECT_EQ(stop.address(), "[地铁站]");
  }
}

// Five names give the first four. Joining stops at the first entry without a usable name instead
// of skipping it, so in the third case 丁 at the end is never reached. Nothing to join gives no
// value rather than an empty text.
TEST(SubwayStop, StringFromLandmarksJoinsAtMostFourNames) {
  struct Case {
    const char* landmarks;
    std::optional<std::string> text;
  } const cases[] = {
      {R"([{"name":"甲"},{"name":"乙"},{"name":"丙"},{"name":"丁"},{"name":"戊"}])", "甲、乙、丙、丁"},
      {R"([{"name":"甲"}])", "甲"},
      {R"([{"name":"甲"},{"title":"乙"},"丙",{"name":3},{"name":"丁"}])", "甲"},
      {R"([])", std::nullopt},
      {R"([{"name":""}])", std::nullopt},
      {R"({"name":"甲"})", std::nullopt},
      {R"("甲")", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.landmarks);
    const auto parsed = GVJSONSerialization::objectWithString(c.landmarks);
    // The result is dereferenced below, so text that fails to parse must end the test here.
    ASSERT_TRUE(parsed);
    EXPECT_EQ(SubwayStop::stringFromLandmarks(*parsed), c.text);
  }
  EXPECT_EQ(SubwayStop::stringFromLandmarks(Value()), std::nullopt);
}

// A lone row is Single, not Top or Bottom, and a block of two has no Middle.
TEST(POIDetailCells, RowsOfAGroupedBlockGetTheirPiece) {
  struct Case {
    size_t index, count;
    ListRowPiece piece;
  } const cases[] = {
      {0, 1, ListRowPiece::Single}, {0, 3, ListRowPiece::Top},    {1, 3, ListRowPiece::Middle},
      {2, 3, ListRowPiece::Bottom}, {0, 2, ListRowPiece::Top},    {1, 2, ListRowPiece::Bottom},
  };
  for (const Case& c : cases) EXPECT_EQ(listRowPiece(c.index, c.count), c.piece) << c.index << " of " << c.count;
}

}  // namespace
