#pragma once
// The fixed wordings of lengths and durations on every route screen.
#include <cstdint>
#include <string>

class RouteUtillity {
 public:
  // "%d米" below 1 km, kilometres with one decimal (".0" dropped) below 1000 km, whole km above.
  static std::string distanceToString(int32_t metres);
  // Days, hours and minutes: "1天1小时", "1小时1分钟"; 0 minutes is the empty text.
  static std::string minutesToString(int32_t minutes);
};
