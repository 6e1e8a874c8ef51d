/*
 * Checks how street information and photo list XML become the records of a StreetInfo, and how
 * those records are then searched for roads and neighbouring points. Two complete documents come
 * from fixture files in the source tree, while the edge cases are written inline. The parser is
 * lenient about values, where a missing or unusable number leaves the default and long text is
 * cut, but strict about structure, where a wrong root, a truncated document or too deep a nesting
 * makes the parse fail. The lookup tests depend on the point orders in the street information
 * fixture, so changing that file can break several tests.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "streetview/engine/street_info_parser.hpp"

namespace {

// Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty string, which
// shows up as a failed parse. The build has to define VURN_SOURCE_DIR as a string literal.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(VURN_SOURCE_DIR) + "/tests/fixtures/streetview/" + name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Starts from a fresh StreetInfo, so fields the document does not set show their defaults. The
// object is returned even when parsing fails, so a caller that cares must pass ok. Text is often a
// temporary that is gone before the records are read, so they need their own copies.
std::unique_ptr<StreetInfo> parseInfo(const std::string& text, bool* ok = nullptr) {
  auto info = std::make_unique<StreetInfo>();
  const bool parsed = StreetInfoParser().Parse(info.get(), text.data(), text.size());
  if (ok) *ok = parsed;
  return info;
}

TEST(StreetInfoParserTest, ReadsEveryRecordOfTheStreetInformation) {
  bool ok = false;
  auto info = parseInfo(fixture("street_info.xml"), &ok);
  ASSERT_TRUE(ok);
  EXPECT_STREQ(info->svid, "01002200001309191152055925K");
  EXPECT_FLOAT_EQ(info->dir, 87.5f);
  EXPECT_EQ(info->x, 13051234);
  EXPECT_EQ(info->oriy, 3745600);
  EXPECT_EQ(info->forward_step, 3);
  EXPECT_STREQ(info->mlevel0, "4*8");
  EXPECT_STREQ(info->mclevel1, "4*24");
  EXPECT_EQ(info->mcln, 2);
  EXPECT_STREQ(info->scenic_name, "包河公园");
  EXPECT_STREQ(info->append_addr, "芜湖路 12 号");
  EXPECT_EQ(info->best_dir, 45.25);
  EXPECT_EQ(info->best_pitch, -5);
  EXPECT_STREQ(info->scenic_id, "park-7");

  // The list sizes are asserted before indexing, so a short list ends the test instead of being
  // read past its end.
  ASSERT_EQ(info->roads.size(), 2);
  const Road* road = info->roads[0];
  EXPECT_STREQ(road->name, "芜湖路");
  EXPECT_EQ(road->valid, 1);
  EXPECT_EQ(road->width, 12);
  ASSERT_EQ(road->points.size(), 4);
  EXPECT_STREQ(road->points[3]->svid, "A3");
  EXPECT_EQ(road->points[3]->order, 3);

  ASSERT_EQ(info->vpoints.size(), 1);
  EXPECT_STREQ(info->vpoints[0]->rdid, "r1");
  ASSERT_EQ(info->vpoints[0]->links.size(), 2);
  EXPECT_STREQ(info->vpoints[0]->links[0]->svid, "B0");

  ASSERT_EQ(info->points.size(), 2);
  EXPECT_EQ(info->points[0]->order, 1);  // the `connected` value
  ASSERT_EQ(info->linkpois.size(), 1);
  EXPECT_STREQ(info->linkpois[0]->icon, "museum");
  ASSERT_EQ(info->entrances.size(), 1);
  EXPECT_EQ(info->entrances[0]->h, 3.5);
  EXPECT_EQ(info->entrances[0]->svy, 3745010);
  EXPECT_STREQ(info->entrances[0]->name, "南门");

  // The current road is the one with a point carrying the document's own svid. In the fixture that
  // is the order 1 point of the first road, so the width is that road's 12.
  EXPECT_EQ(info->CurrentRoad(), road);
  EXPECT_FLOAT_EQ(info->CurrentRoadWidth(), 12.0f);
}

TEST(StreetInfoParserTest, ReadsThePhotoScenesWithIntegerAngles) {
  const std::string text = fixture("photos.xml");
  StreetInfo info;
  ASSERT_TRUE(StreetInfoParser().ParsePhotos(&info, text.data(), text.size()));
  ASSERT_EQ(info.photos.size(), 2);
  EXPECT_STREQ(info.photos[0]->name, "湖心亭");
  EXPECT_EQ(info.photos[0]->pitch, -10);
  EXPECT_EQ(info.photos[1]->dir, 7);    // the leading integer of "7.9"
  EXPECT_EQ(info.photos[1]->pitch, 0);  // not a number: default
  EXPECT_EQ(info.photos[1]->x, 13051120);
  info.ClearPhotos();
  EXPECT_EQ(info.photos.size(), 0);
  // A street information document is no photo list, and the reverse.
  const std::string streetInfo = fixture("street_info.xml");
  // Both calls hand over well-formed documents of the other kind, so the refusal rests on the
  // content and not on broken XML.
  EXPECT_FALSE(StreetInfoParser().ParsePhotos(&info, streetInfo.data(), streetInfo.size()));
  EXPECT_FALSE(StreetInfoParser().Parse(&info, text.data(), text.size()));
}

// One row of the table below. Rows are filled by position and width comes before valid, so two
// swapped numbers would still compile. In a row that must not parse, the values after parses are
// placeholders.
struct DocumentCase {
  const char* name;
  std::string text;
  bool parses;
  int roads;
  int firstRoadPoints;  // -1: no road
  int32_t firstRoadWidth;
  int32_t firstRoadValid;
  int32_t forwardStep;
  double x;
};

TEST(StreetInfoParserTest, DocumentsTable) {
  // These elements are also left open, so this row shows that extreme depth ends in a plain
  // failure. The limit itself is pinned by the 256 and 257 rows, whose elements are closed.
  const std::string deep = [] {
    std::string s = "<kxsv>";
    for (int i = 0; i < 100000; ++i) s += "<a>";
    return s;
  }();
  // The root and `levels - 1` elements inside one another; 256 levels are the most the parser takes.
  const auto nested = [](int levels) {
    std::string s = "<kxsv>";
    // Counting starts at 1 because the root is the first level: nested(256) writes 255 inner
    // elements.
    for (int i = 1; i < levels; ++i) s += "<a>";
    for (int i = 1; i < levels; ++i) s += "</a>";
    return s + "</kxsv>";
  };
  // After the text, a row lists parses, road count, first road's points, width, valid, forward
  // step and x. The non-numeric width row thus expects one road with no points, width 0 and valid
  // 7. The lowest int32 is written as -2147483647 - 1 because 2147483648 does not fit an int. The
  // last row passes length 16, 7 bytes of root, the NUL and 8 of garbage, since a plain literal
  // would end at the NUL.
  const DocumentCase cases[] = {
      {"empty root", "<kxsv/>", true, 0, -1, 0, 0, 0, 0},
      {"root after a declaration and a comment", "<?xml version=\"1.0\"?><!-- c --><kxsv></kxsv>", true, 0, -1, 0, 0,
       0, 0},
      {"no root", "<other><basic x=\"1\"/></other>", false, 0, -1, 0, 0, 0, 0},
      {"empty buffer", "", false, 0, -1, 0, 0, 0, 0},
      {"not XML", "\x89PNG\r\n\x1a\n garbage", false, 0, -1, 0, 0, 0, 0},
      {"truncated inside a road", "<kxsv><roads><road id=\"r\" width=\"4\"><points><point order=\"0\"", false, 0, -1,
       0, 0, 0, 0},
      {"truncated before the root closes", "<kxsv><basic x=\"5\"/>", false, 0, -1, 0, 0, 0, 0},
      {"two roads lists append", "<kxsv><roads><road/></roads><roads><road/><road/></roads></kxsv>", true, 3, 0, 0, 0,
       0, 0},
      {"first child a comment: no points",
       "<kxsv><roads><road><!-- x --><points><point svid=\"a\"/></points></road></roads></kxsv>", true, 1, 0, 0, 0, 0,
       0},
      {"first child another element: no points",
       "<kxsv><roads><road><lanes/><points><point svid=\"a\"/></points></road></roads></kxsv>", true, 1, 0, 0, 0, 0,
       0},
      {"non-numeric width keeps 0, not the valid before it",
       "<kxsv><roads><road valid=\"7\" width=\"wide\"/></roads></kxsv>", true, 1, 0, 0, 7, 0, 0},
      {"leading numbers with trailing text", "<kxsv><basic forward_step=\" 12px\" x=\"3.5m\"/></kxsv>", true, 0, -1,
       0, 0, 12, 3.5},
      {"missing attributes keep defaults", "<kxsv><basic/><roads><road/></roads></kxsv>", true, 1, 0, 0, 0, 0, 0},
      {"wrong element names are skipped",
       "<kxsv><road width=\"9\"/><roads><point/><road width=\"3\"/></roads></kxsv>", true, 1, 0, 3, 0, 0, 0},
      {"integers beyond int32 are pinned", "<kxsv><roads><road width=\"99999999999\" valid=\"-99999999999\"/></roads></kxsv>",
       true, 1, 0, 2147483647, -2147483647 - 1, 0, 0},
      {"hex, infinity and NaN are not numbers", "<kxsv><basic x=\"nan\" forward_step=\"0x10\"/></kxsv>", true, 0, -1, 0,
       0, 0, 0},
      {"overflowing double is ignored", "<kxsv><basic x=\"1e999\"/></kxsv>", true, 0, -1, 0, 0, 0, 0},
      {"nesting far beyond any real document", deep, false, 0, -1, 0, 0, 0, 0},
      {"nested exactly to the deepest level taken", nested(256), true, 0, -1, 0, 0, 0, 0},
      {"nested one level deeper", nested(257), false, 0, -1, 0, 0, 0, 0},
      {"a NUL ends the document", std::string("<kxsv/>\0<garbage", 16), true, 0, -1, 0, 0, 0, 0},
  };
  for (const DocumentCase& c : cases) {
    SCOPED_TRACE(c.name);
    bool ok = false;
    auto info = parseInfo(c.text, &ok);
    EXPECT_EQ(ok, c.parses);
    // After a failed parse the contents of the StreetInfo are left unchecked, so nothing here
    // promises that it is empty.
    if (!c.parses) continue;
    // Guards roads[0] below. A failed ASSERT leaves the whole test function, so later rows would
    // not run.
    ASSERT_EQ(info->roads.size(), c.roads);
    // Rows with -1 have no first road to look at, while 0 means a road that exists without points.
    if (c.firstRoadPoints >= 0) {
      EXPECT_EQ(info->roads[0]->points.size(), c.firstRoadPoints);
      EXPECT_EQ(info->roads[0]->width, c.firstRoadWidth);
      EXPECT_EQ(info->roads[0]->valid, c.firstRoadValid);
    }
    EXPECT_EQ(info->forward_step, c.forwardStep);
    EXPECT_EQ(info->x, c.x);
  }
}

TEST(StreetInfoParserTest, LongTextIsCutAtItsField) {
  // Names of 300 and an icon of 100 characters overrun their fields, which keep 255 and 63.
  // Building a std::string from a field stops at its terminator, so the comparisons also show that
  // the cut text is terminated.
  const std::string name(300, 'n');
  const std::string icon(100, 'i');
  auto info = parseInfo("<kxsv><basic svid=\"" + name + "\"/><linkpois><linkpoi name=\"" + name + "\" icon=\"" + icon +
                    "\"/></linkpois><roads><road name=\"" + name + "\"/></roads></kxsv>");
  EXPECT_EQ(std::string(info->svid), name.substr(0, 255));
  EXPECT_EQ(std::string(info->roads[0]->name), name.substr(0, 255));
  ASSERT_EQ(info->linkpois.size(), 1);
  EXPECT_EQ(std::string(info->linkpois[0]->icon), icon.substr(0, 63));
  EXPECT_EQ(std::string(info->linkpois[0]->name), name.substr(0, 255));
}

// A road A0 - A1 - A2 - A3 with orders 0 to 3.
TEST(StreetInfoParserTest, NeighboursAlongARoad) {
  auto info = parseInfo(fixture("street_info.xml"));
  const Road* road = info->roads[0];
  struct Case {
    const char* svid;
    int n;
    bool before;
    const char* expected;  // null: none
  };
  // The long svid is the point called A1 above. Going back subtracts n from the order and stops at
  // the first point: A3 with 5 gives 3 - 5 = -2, so A0. Going forward adds n and stops at the
  // last: A2 with 3 gives 5, so A3. Starting at the end itself gives none, as does an svid that is
  // not on the road.
  const Case cases[] = {
      {"01002200001309191152055925K", 1, true, "A0"},  // order 1 gives the first point
      {"A0", 1, true, nullptr},                        // order 0: none
      {"A3", 1, true, "A2"},
      {"A3", 5, true, "A0"},  // runs past the start
      {"A3", 1, false, nullptr},  // the last point: none
      {"A2", 3, false, "A3"},     // the second-to-last runs past the end: the last
      {"A0", 1, false, "01002200001309191152055925K"},
      {"missing", 1, true, nullptr},
      {"missing", 1, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.svid) + (c.before ? " before " : " after ") + std::to_string(c.n));
    const Point* p = c.before ? road->PointBefore(c.svid, c.n) : road->PointAfter(c.svid, c.n);
    if (!c.expected) {
      EXPECT_EQ(p, nullptr);
    } else {
      // Must hold before the svid is read, so a missing neighbour fails the case instead of
      // crashing the run.
      ASSERT_NE(p, nullptr);
      EXPECT_STREQ(p->svid, c.expected);
    }
  }
}

// Orders come from the server and need not match the list: they never index past it.
TEST(StreetInfoParserTest, NeighboursWithOrdersOutsideTheRoadAreNone) {
  // Two points sit at indexes 0 and 1, but their orders say 40 and -9. One back from 40 would be
  // 39, past the list, and one on from -9 is -8, before it, so both give none.
  auto info = parseInfo(
      "<kxsv><roads><road><points><point order=\"40\" svid=\"far\"/><point order=\"-9\" svid=\"neg\"/>"
      "</points></road></roads></kxsv>");
  const Road* road = info->roads[0];
  EXPECT_EQ(road->PointBefore("far", 1), nullptr);
  EXPECT_EQ(road->PointAfter("far", 1), nullptr);
  EXPECT_EQ(road->PointBefore("neg", 1), nullptr);
  EXPECT_EQ(road->PointAfter("neg", 1), nullptr);
  // -9 + 9 = 0 is a valid index again, so the first point comes back. The sum is used as a
  // position in the list, whatever the order of the point found there.
  EXPECT_EQ(road->PointAfter("neg", 9), road->points[0]);
}

TEST(StreetInfoParserTest, FindRoadAndWidthOffTheRoads) {
  auto info = parseInfo(fixture("street_info.xml"));
  EXPECT_EQ(info->FindRoad("B0"), info->roads[1]);
  EXPECT_EQ(info->FindRoad("b0"), nullptr);  // exact bytes
  EXPECT_EQ(info->FindRoad(""), nullptr);
  // The document's svid is on no road, since the single road has no points. The width then falls
  // back to 2 and does not borrow the 9 of that road.
  auto offRoad = parseInfo("<kxsv><basic svid=\"lonely\"/><roads><road width=\"9\"/></roads></kxsv>");
  EXPECT_EQ(offRoad->CurrentRoad(), nullptr);
  EXPECT_FLOAT_EQ(offRoad->CurrentRoadWidth(), 2.0f);
}

}  // namespace
