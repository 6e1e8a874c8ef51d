#pragma once

#include <cstdint>

// Local calendar time with its seconds since 1970, as the disk cache stamps its entries.
struct SVDate {
  uint16_t year = 0;
  uint8_t month = 0;  // 1 to 12
  uint8_t day = 0;
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
  int32_t seconds = 0;  // since 1970
};

void SVNowDate(SVDate* out);
void SVDateFromTime(SVDate* out, int32_t seconds);
int32_t SVTimeFromDate(const SVDate& date);
// 1 when a is later, -1 when earlier, 0 when equal: the calendar fields in turn, then the seconds.
int SVCompareDates(const SVDate& a, const SVDate& b);
