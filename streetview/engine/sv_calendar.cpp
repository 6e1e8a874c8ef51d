/*
 * Converts between seconds since 1970 and calendar fields in the process's local time zone, and
 * orders two such dates.
 */
#include "streetview/engine/sv_calendar.hpp"

#include <ctime>

void SVNowDate(SVDate* out) { SVDateFromTime(out, static_cast<int32_t>(std::time(nullptr))); }

void SVDateFromTime(SVDate* out, int32_t seconds) {
  const std::time_t time = seconds;
  std::tm fields{};
  localtime_r(&time, &fields);
  // tm counts years from 1900 and months from 0, so March 2024 arrives as 124 and 2.
  out->year = static_cast<uint16_t>(fields.tm_year + 1900);
  out->month = static_cast<uint8_t>(fields.tm_mon + 1);
  out->day = static_cast<uint8_t>(fields.tm_mday);
  out->hour = static_cast<uint8_t>(fields.tm_hour);
  out->minute = static_cast<uint8_t>(fields.tm_min);
  out->second = static_cast<uint8_t>(fields.tm_sec);
  out->seconds = seconds;
}

// Works from the calendar fields alone; date.seconds is not read.
int32_t SVTimeFromDate(const SVDate& date) {
  std::tm fields{};
  fields.tm_year = date.year - 1900;
  fields.tm_mon = date.month - 1;
  fields.tm_mday = date.day;
  fields.tm_hour = date.hour;
  fields.tm_min = date.minute;
  fields.tm_sec = date.second;
  // -1 makes mktime decide whether daylight saving applies; a fixed 0 would shift summer times by
  // an hour where it does.
  fields.tm_isdst = -1;
  return static_cast<int32_t>(std::mktime(&fields));
}

int SVCompareDates(const SVDate& a, const SVDate& b) {
  const int64_t left[7] = {a.year, a.month, a.day, a.hour, a.minute, a.second, a.seconds};
  const int64_t right[7] = {b.year, b.month, b.day, b.hour, b.minute, b.second, b.seconds};
  for (int i = 0; i < 7; ++i) {
    if (left[i] != right[i]) return left[i] > right[i] ? 1 : -1;
  }
  return 0;
}
