// The shuttle records: a new line, the course text, and the archive form of a line, its stops and
// its buses (the direction flags always stored as set).
#include <gtest/gtest.h>

#include "platform/foundation/property_list.hpp"
#include "search/shuttle/zg_shuttle_records.hpp"

using platform::Value;

namespace {

// Through the file's form: a binary property list, as the manager writes it.
std::shared_ptr<ZGShuttleLineInfo> throughArchive(const ZGShuttleLineInfo& line) {
  // Writing real bytes and parsing them again also proves that each stored value has a form a
  // property list can hold.
  const auto bytes = platform::dataFromPropertyList(line.encodeWithCoder(), platform::PropertyListFormat::Binary);
  EXPECT_TRUE(bytes.ok());
  const auto root = platform::propertyListFromData(bytes.value());
  EXPECT_TRUE(root.ok());
  return ZGShuttleLineInfo::initWithCoder(root.value());
}

TEST(ZGShuttleLineInfo, ANewLineUsesBothDirectionsAndHasAnEmptyBusList) {
  const ZGShuttleLineInfo line;
  EXPECT_TRUE(line.isUseUid);
  EXPECT_TRUE(line.isUseReverseUid);
  EXPECT_TRUE(line.realTimeList.empty());
  EXPECT_FALSE(line.stopList);
  EXPECT_EQ(line.pointNum(), 0u);
}

TEST(ZGShuttleLineInfo, CourseTextGivesOnePairPerItemSecondNumberFirst) {
  struct Case {
    const char* text;
    std::vector<std::pair<double, double>> pairs;
  };
  // A missing or unreadable number counts as 0: "5" becomes (0, 5) and "6,x" becomes (0, 6). A
  // closing semicolon opens one more, empty item, so "1,2;" gives (2, 1) and (0, 0).
  for (const Case& c : {Case{"1.5,2.5;3,4", {{2.5, 1.5}, {4, 3}}}, Case{"7,8", {{8, 7}}},
                        Case{"5;6,x", {{0, 5}, {0, 6}}}, Case{"1,2;", {{2, 1}, {0, 0}}}}) {
    ZGShuttleLineInfo line;
    // Three pairs are parsed first, so the comparison fails if a second call adds to the course
    // instead of replacing it.
    line.parsePointList("9,9;9,9;9,9");
    line.parsePointList(c.text);
    EXPECT_EQ(line.pointList(), c.pairs) << c.text;
    EXPECT_EQ(line.pointNum(), c.pairs.size()) << c.text;
  }
}

TEST(ZGShuttleLineInfo, ArchivedLineReadsBackWithBothDirectionsInUse) {
  ZGShuttleLineInfo line;
  line.cityCode = 5;
  line.uid = "a";
  line.reverseUid = "b";
  line.name = "班车1号线";
  line.from = "东门";
  line.to = "西门";
  // Cleared on purpose: the archive stores the flag as set, so it must come back true.
  line.isUseUid = false;
  line.parsePointList("1,2;3,4");
  auto stop = std::make_shared<ZGShuttleLineStopInfo>();
  stop->stopUID = "s1";
  stop->stopName = "东门";
  // The half shows that the coordinate is not cut to a whole number on its way through the
  // archive.
  stop->pointX = 13047441.5;
  stop->pointY = 3745489;
  line.stopList = std::vector{stop};
  auto bus = std::make_shared<ZGShuttleLineRealTimeInfo>();
  bus->busID = 7;
  bus->direction = 1;
  bus->pointX = 117.28;
  bus->pointY = 31.86;
  line.realTimeList = {bus};

  const auto back = throughArchive(line);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->cityCode, 5);
  EXPECT_EQ(back->uid, "a");
  EXPECT_EQ(back->reverseUid, "b");
  EXPECT_EQ(back->name, "班车1号线");
  EXPECT_EQ(back->to, "西门");
  EXPECT_TRUE(back->isUseUid) << "a cleared direction is polled again after a restart";
  EXPECT_TRUE(back->isUseReverseUid);
  EXPECT_EQ(back->pointNum(), 0u) << "the course is not stored";
  ASSERT_TRUE(back->stopList);
  ASSERT_EQ(back->stopList->size(), 1u);
  EXPECT_EQ((*back->stopList)[0]->stopName, "东门");
  EXPECT_EQ((*back->stopList)[0]->pointX, 13047441.5);
  ASSERT_EQ(back->realTimeList.size(), 1u);
  EXPECT_EQ(back->realTimeList[0]->busID, 7);
  EXPECT_EQ(back->realTimeList[0]->pointY, 31.86);
  // The bus id belongs to the entries of realTimeList. The line's own dictionary has no such key,
  // so asInt gives the fallback -1.
  EXPECT_EQ(line.encodeWithCoder()["busID"].asInt(-1), -1);
  EXPECT_TRUE(line.encodeWithCoder()["realTimeList"][0]["busID"].isInteger());
}

TEST(ZGShuttleLineInfo, ALineWithoutStopsArchivesNeitherStopsNorBuses) {
  ZGShuttleLineInfo line;
  line.uid = "a";
  // The line has a bus but its stopList is unset. Without stops the buses are not archived either,
  // so this one is gone after reading back.
  line.realTimeList = {std::make_shared<ZGShuttleLineRealTimeInfo>()};
  const auto back = throughArchive(line);
  ASSERT_TRUE(back);
  // An unset list does not come back unset: it is present and empty. Code that takes a present
  // list to mean that stops are known must allow for this after a load.
  ASSERT_TRUE(back->stopList);
  EXPECT_TRUE(back->stopList->empty());
  EXPECT_TRUE(back->realTimeList.empty());
  // A root that is not a dictionary gives null instead of a line with default values.
  EXPECT_FALSE(ZGShuttleLineInfo::initWithCoder(Value("not a line")));
}

}  // namespace
