// Service hours of a line through a stop: the running test with its over-midnight rule, the time
// text, and how the cell shows a line that is or is not running at the device's local time.
#include <gtest/gtest.h>

#include "platform/foundation/clock.hpp"
#include "platform/foundation/date_format.hpp"
#include "platform/ui/label.hpp"
#include "search/line_cell_creator.hpp"
#include "search/poi_detail_cells.hpp"

namespace {

using platform::Value;

// The hours are taken as Value and not as text, so that the cases can also pass null, numbers or a
// dictionary, as a malformed answer might.
Value line(Value satime, Value eatime) {
  return Value::dictionary({{"uid", "l"}, {"name", "1路"}, {"from", "老山"}, {"to", "四惠"},
                            {"satime", std::move(satime)}, {"eatime", std::move(eatime)}});
}

// Both ends belong to the service: 5:30-23:00 runs at 5:30 and at 23:00 but not at 23:01. An end
// earlier than the start means the line runs past midnight, so 22:00-2:00 covers 22:30, 0:00 and
// 2:00, but neither 21:59 nor 2:01.
TEST(LineCellCreator, IsOnServiceAt) {
  struct Case {
    Value satime, eatime;
    int hour, minute;
    bool running;
  } const cases[] = {
      {"5:30", "23:00", 23, 0, true},    {"5:30", "23:00", 5, 30, true},   {"5:30", "23:00", 23, 1, false},
      {"5:30", "23:00", 5, 29, false},   {"5:30", "23:00", 12, 0, true},   {"5:30", "23:00", 0, 10, false},
      {"22:00", "2:00", 1, 0, true},     {"22:00", "2:00", 22, 30, true},  {"22:00", "2:00", 3, 0, false},
      {"22:00", "2:00", 21, 59, false},  {"22:00", "2:00", 2, 0, true},    {"22:00", "2:00", 2, 1, false},
      {"22:00", "2:00", 0, 0, true},     {"05:00", "09:05", 9, 5, true},   {"05:00", "09:05", 9, 6, false},
      // Hours that are not "hour:minute" count as running.
      {"", "23:00", 3, 0, true},         {"5:30", "", 3, 0, true},         {"5:30:00", "23:00", 3, 0, true},
      {Value(), Value(), 3, 0, true},    {530, 2300, 3, 0, true},          {"5", "23:00", 3, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.satime.asString("nil") + "-" + c.eatime.asString("nil") + " at " + std::to_string(c.hour) + ":" +
                 std::to_string(c.minute));
    EXPECT_EQ(LineCellCreator::isOnServiceAt(line(c.satime, c.eatime), c.hour, c.minute), c.running);
  }
}

// Zero, "0", an empty text and null all count as missing, and so does a value of another type such
// as a dictionary. The text is empty just when both hours are missing; with the start alone
// missing the dash stays, as in -23:00.
TEST(LineCellCreator, ServiceTimeTextHidesMissingHours) {
  struct Case {
    Value satime, eatime;
    const char* text;
  } const cases[] = {
      {"5:30", "23:00", "5:30-23:00"}, {0, 0, ""}, {"0", "0", ""}, {"", "", ""}, {Value(), Value(), ""},
      {"", "23:00", "-23:00"},         {Value::dictionary(), "23:00", "-23:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(LineCellCreator::serviceTimeText(line(c.satime, c.eatime)), c.text);
}

// Fixes the clock and the time zone, because isOnService and cellFor take the present local time
// instead of an hour passed in. Both settings are global to the process, so TearDown has to put
// them back for the tests that follow.
class LineCellAtNight : public ::testing::Test {
 protected:
  void SetUp() override {
    // The zone must be set before the date is parsed: the text names no zone, and the same digits
    // would otherwise mean another moment on a machine elsewhere.
    platform::setTimeZoneOverrideForTesting("Asia/Shanghai");
    // 2014-06-01 01:00 in Beijing.
    const auto oneInTheMorning = platform::parseDate("2014-06-01 01:00:00", "yyyy-MM-dd HH:mm:ss");
    ASSERT_TRUE(oneInTheMorning);
    platform::Clock::setCurrent(std::make_shared<platform::ManualClock>(oneInTheMorning->timeIntervalSince1970()));
  }
  void TearDown() override {
    platform::Clock::setCurrent(nullptr);
    platform::setTimeZoneOverrideForTesting(std::nullopt);
  }
};

TEST_F(LineCellAtNight, CellGreysALineThatIsNotRunning) {
  // At 01:00 the first line is closed, the second is still running from the evening before, and
  // the third has no hours at all.
  const Value lines = Value::array({line("5:30", "23:00"), line("22:00", "2:00"), line(0, 0)});
  EXPECT_FALSE(LineCellCreator::isOnService(lines[0]));
  EXPECT_TRUE(LineCellCreator::isOnService(lines[1]));

  struct Case {
    size_t index;
    const char* text;
    // The white level of the text colour: 0.6 is the paler grey of a line that is closed, 0.4 the
    // darker one of a line that is running.
    double grey;
  } const cases[] = {
      {0, "5:30-23:00 （已过运营时间）", 0.6},
      {1, "22:00-2:00", 0.4},
  };
  for (const Case& c : cases) {
    auto cell = LineCellCreator::cellFor(lines, c.index, nullptr);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->reuseIdentifier(), LineCellCreator::reuseIdentifier());
    // Tag 2 is the label with the hours; tag 1, used further down, is the one with the line's name
    // and its two ends.
    auto* time = dynamic_cast<platform::Label*>(cell->viewWithTag(2));
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->text(), c.text);
    EXPECT_EQ(time->textColor(), platform::Color::white(c.grey));
  }

  // A reused cell that showed hours shows none for a line without them.
  auto reused = LineCellCreator::cellFor(lines, 0, nullptr);
  // The third argument is a cell to fill again. The same cell must come back, and its hours must
  // be overwritten even with an empty text, or the closed line's hours from the call above would
  // stay visible.
  EXPECT_EQ(LineCellCreator::cellFor(lines, 2, reused), reused);
  EXPECT_EQ(dynamic_cast<platform::Label*>(reused->viewWithTag(2))->text(), "");
  EXPECT_EQ(dynamic_cast<platform::Label*>(reused->viewWithTag(1))->text(), "1路\t 老山-四惠");
  // An index past the lines leaves the cell alone.
  EXPECT_EQ(LineCellCreator::cellFor(lines, 7, reused), reused);
  EXPECT_EQ(dynamic_cast<platform::Label*>(reused->viewWithTag(1))->text(), "1路\t 老山-四惠");
}

}  // namespace
