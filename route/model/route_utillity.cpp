/*
 * Words a length in metres or a duration in minutes as short Chinese text, with coarser steps for
 * longer lengths.
 */
#include "route/model/route_utillity.hpp"

#include <cstdio>

std::string RouteUtillity::distanceToString(int32_t m) {
  char text[64];
  if (m < 1000) {
    std::snprintf(text, sizeof text, "%d米", m);
    return text;
  }
  // 12345 gives "12.3公里" and 12000 gives "12公里"; 999999 rounds up to "1000公里", the same form the
  // next range starts with.
  if (m < 1000000) {
    std::snprintf(text, sizeof text, "%.1lf", m / 1000.0);
    std::string kilometres = text;
    if (kilometres.size() >= 2 && kilometres.ends_with(".0")) kilometres.resize(kilometres.size() - 2);
    return kilometres + "公里";
  }
  std::snprintf(text, sizeof text, "%d公里", m / 1000);
  return text;
}

std::string RouteUtillity::minutesToString(int32_t n) {
  std::string text;
  if (n >= 1440) {
    text += std::to_string(n / 1440) + "天";
    n %= 1440;
  }
  if (n > 59) {
    text += std::to_string(n / 60) + "小时";
    n %= 60;
  }
  if (n != 0) text += std::to_string(n) + "分钟";
  return text;
}
