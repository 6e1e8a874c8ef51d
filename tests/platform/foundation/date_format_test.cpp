/*
 * Formats and parses dates by pattern under a fixed time zone, so the expected texts hold on a
 * machine set to any zone. One known moment is written through many patterns, then texts are read
 * back and compared as seconds since 1970. The closing cases list texts that must give no date
 * rather than a guessed one.
 */
#include "platform/foundation/date_format.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::Date;
using platform::formatDate;
using platform::parseDate;

class DateFormat : public ::testing::Test {
 protected:
  void SetUp() override { platform::setTimeZoneOverrideForTesting("Asia/Shanghai"); }
  // The override outlives the test object, so it is cleared here, including after tests that set
  // another zone themselves.
  void TearDown() override { platform::setTimeZoneOverrideForTesting(std::nullopt); }
};

// 2014-03-07 09:05:04.25 in Beijing (UTC+8) is 01:05:04.25 UTC.
const Date kMorning(1394154304.25);

TEST_F(DateFormat, FormatsTheProductsPatternsInLocalTime) {
  struct Case {
    const char* pattern;
    const char* expected;
  };
  const Case cases[] = {
      {"yyyy-MM-dd HH:mm:ss", "2014-03-07 09:05:04"},
      {"yyyyMMdd", "20140307"},
      {"yyyyMMddHH", "2014030709"},
      {"yyyyMMdd-HHmmss", "20140307-090504"},
      {"yyyy-MM", "2014-03"},
      {"yyyy/MM/dd HH:mm", "2014/03/07 09:05"},
      {"HH:mm", "09:05"},
      {"MM月dd日", "03月07日"},
      {"yyyy年MM月dd日HH时mm分", "2014年03月07日09时05分"},
      {"yyyy-MM-dd hh:mm:ss", "2014-03-07 09:05:04"},
      {"M/d/yy h:mm a", "3/7/14 9:05 AM"},
      {"HH:mm:ss.SSS Z", "09:05:04.250 +0800"},
      {"EEE, d MMM yyyy", "Fri, 7 Mar 2014"},
      {"EEEE MMMM ZZZZZ", "Friday March +08:00"},
      {"'at' HH 'o''clock'", "at 09 o'clock"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatDate(kMorning, c.pattern), c.expected) << c.pattern;
  }
  EXPECT_EQ(formatDate(Date(1394193600), "hh:mm a"), "08:00 PM");  // 20:00 local
  // hh counts 1 to 12 and kk counts 1 to 24, so the hour 0 becomes 12 and 24.
  EXPECT_EQ(formatDate(Date(1394121600), "hh a kk"), "12 AM 24");  // midnight local
}

TEST_F(DateFormat, TheWeekYearDiffersAtTheTurnOfTheYear) {
  // Wednesday 2014-12-31 20:13 local: its week holds 1 January 2015.
  Date newYearsEve(1420028000);
  ASSERT_EQ(formatDate(newYearsEve, "yyyy-MM-dd"), "2014-12-31");
  // YYYY takes the year the week belongs to while MM and dd stay with the calendar, so the mixed
  // pattern lands a year late. Patterns for calendar dates need yyyy.
  EXPECT_EQ(formatDate(newYearsEve, "YYYY-MM-dd"), "2015-12-31");
  Date midYear(1404000000);
  EXPECT_EQ(formatDate(midYear, "YYYY"), formatDate(midYear, "yyyy"));
}

TEST_F(DateFormat, FollowsTheTimeZone) {
  platform::setTimeZoneOverrideForTesting("UTC");
  EXPECT_EQ(formatDate(kMorning, "yyyy-MM-dd HH:mm"), "2014-03-07 01:05");
  platform::setTimeZoneOverrideForTesting("America/New_York");  // summer time in July
  // The moment is 12:00 UTC, and summer time puts New York 4 hours behind; the winter offset would
  // give 07:00 -0500.
  EXPECT_EQ(formatDate(Date(1404216000), "HH:mm Z"), "08:00 -0400");
}

TEST_F(DateFormat, ParsesWhatItFormats) {
  const char* patterns[] = {"yyyy-MM-dd HH:mm:ss", "yyyyMMdd-HHmmss", "yyyy年MM月dd日HH时mm分ss秒", "yyyyMMddHHmmss"};
  for (const char* pattern : patterns) {
    // Starts from whole seconds because these patterns carry no fraction: the .25 of kMorning
    // could not survive the round trip.
    auto parsed = parseDate(formatDate(Date(1394154304), pattern), pattern);
    ASSERT_TRUE(parsed.has_value()) << pattern;
    EXPECT_EQ(parsed->secondsSince1970, 1394154304) << pattern;
  }
  // Fields the pattern lacks start at zero, so this is local midnight, 16:00 UTC the day before.
  EXPECT_EQ(parseDate("20140307", "yyyyMMdd")->secondsSince1970, 1394121600);
  // Separators mark where a number ends, so one digit is enough for MM, dd or HH here.
  EXPECT_EQ(parseDate("2014-3-7 9:05:04", "yyyy-MM-dd HH:mm:ss")->secondsSince1970, 1394154304);
  // Without a date the day is 1 January 1970, and the zone in the text beats the local one: 9 *
  // 3600 + 5 * 60 + 4.25 = 32704.25. Read as Shanghai time it would be 28800 less.
  EXPECT_EQ(parseDate("09:05:04.250 +0000", "HH:mm:ss.SSS Z")->secondsSince1970, 32704.25);
  EXPECT_EQ(parseDate("2014-03-07 09:05 PM", "yyyy-MM-dd hh:mm a")->secondsSince1970, 1394154300 + 12 * 3600);
  EXPECT_EQ(parseDate("7 Mar 2014", "d MMM yyyy")->secondsSince1970, 1394121600);
}

TEST_F(DateFormat, RejectsTextThatDoesNotMatch) {
  const char* pattern = "yyyy-MM-dd HH:mm:ss";
  // Values out of range are refused, not carried over: 30 February does not become 2 March, and
  // 24:00:00 does not become the next midnight.
  const char* texts[] = {"", "2014-03-07", "2014-03-07 09:05:04 extra", "2014/03/07 09:05:04",
                         "2014-13-07 09:05:04", "2014-02-30 09:05:04", "2014-03-07 24:00:00", "abcd-03-07 09:05:04",
                         "2014-03-07T09:05:04"};
  for (const char* text : texts) EXPECT_FALSE(parseDate(text, pattern).has_value()) << text;
  // Fields that run together need their full width; seven digits could be split in more than one
  // way.
  EXPECT_FALSE(parseDate("2014037", "yyyyMMdd").has_value());
  EXPECT_TRUE(parseDate("2012-02-29 00:00:00", pattern).has_value());  // leap day
  EXPECT_FALSE(parseDate("2013-02-29 00:00:00", pattern).has_value());
}

}  // namespace
