#pragma once
// CompassIndicatorUtil: the short distance text the result list shows beside each place, e.g.
// "350米", "1.9公里", "15公里". Distances are cut, never rounded. Stateless; any thread.
#include <string>

#include "core/zg_map_point.hpp"

class CompassIndicatorUtil {
 public:
  // The distance between two client points as text.
  static std::string stringDistanceFromPoint(_ZGMapPoint from, _ZGMapPoint to);
  // The text of a distance in metres: below 1000 "%d米"; up to 9999 "%d.%d公里" with the first
  // decimal cut; from 10000 on "%d公里".
  static std::string stringDistance(double meters);
};
