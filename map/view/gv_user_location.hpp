#pragma once
// The user's position as the map shows it: in the map datum, with the fix's accuracy, course
// (−1 when none is to be trusted) and speed. The map view keeps one from the first accepted fix.
#include "core/zg_map_point.hpp"

struct GVUserLocation {
  _ZGMapPoint mapPoint;
  double horizontalAccuracy = -1;
  double course = -1;
  double speed = -1;
};
