/*
 * Turns a distance, given in metres or measured between two client points, into a short label in
 * metres or kilometres.
 */
#include "search/compass_indicator_util.hpp"

#include <cmath>

#include "core/coordinate_transformer.hpp"
#include "platform/foundation/string_format.hpp"

std::string CompassIndicatorUtil::stringDistanceFromPoint(_ZGMapPoint from, _ZGMapPoint to) {
  return stringDistance(CoordinateTransformer::distanceBetweenClientPoint1(from, to));
}

// NaN and infinity give "0米".
std::string CompassIndicatorUtil::stringDistance(double meters) {
  // Integer steps throughout, so every text is truncated.
  const int64_t d = std::isfinite(meters) ? static_cast<int64_t>(meters) : 0;
  if (d < 1000) return platform::stringWithFormat("%d米", {d});
  // For 1987 the parts are 1 and 19 - 10 = 9, giving "1.9公里".
  if (d <= 9999) return platform::stringWithFormat("%d.%d公里", {d / 1000, d / 100 - 10 * (d / 1000)});
  return platform::stringWithFormat("%d公里", {d / 1000});
}
