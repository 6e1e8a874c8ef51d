#pragma once
// Dates as text with the phone's date-format patterns, in the local time zone:
// "yyyy-MM-dd HH:mm:ss", "yyyyMMdd", "yyyyMMdd-HHmmss", "HH:mm", "MM月dd日", "yyyy年MM月dd日HH时mm分".
//
// Pattern letters (a run of one letter is one field; the count is the minimum number of digits):
//   y year (yy: the last two digits)   Y year of the week (weeks start on Sunday; the week that holds
//   M month (MMM "Jan", MMMM "January")  1 January is the first of the next year, so "YYYY" gives the
//   d day of the month                    next year for the last days of December: use "yyyy" for
//   H hour 0-23   k hour 1-24             the calendar year)
//   h hour 1-12   K hour 0-11             E weekday ("Mon", EEEE "Monday")
//   m minute      s second                a "AM" or "PM"
//   S fraction of a second (SSS: milliseconds)
//   Z zone offset "+0800" (ZZZZZ "+08:00")
// Text in single quotes is literal ('' is a quote); other characters, including letters not listed,
// stand for themselves.
//
// Parsing reads numeric fields, a, MMM/MMMM and literals; the whole text must match, fields must
// be in range, and fields left out take their value from 1970-01-01 00:00:00. Numeric fields that
// abut each other ("yyyyMMdd") take exactly their pattern's count of digits; others take one or
// more ("2014-3-7" matches "yyyy-MM-dd").
//
// Any thread. The time-zone override is for tests and must be set while no other thread works
// with local time.
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/date.hpp"

namespace platform {

std::string formatDate(Date date, std::string_view pattern);
std::optional<Date> parseDate(std::string_view text, std::string_view pattern);

// A zone name such as "Asia/Shanghai" or "UTC"; nothing returns to the system's zone.
void setTimeZoneOverrideForTesting(std::optional<std::string> zoneName);

}  // namespace platform
