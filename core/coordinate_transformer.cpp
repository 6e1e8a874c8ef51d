/*
 * Maps degrees to two integer Mercator grids and back. Client units start at the north-west corner
 * with y growing southward; server units are centred on longitude 0 and the equator with y growing
 * northward. Latitude is first stretched by mercatorDegrees, after which both grids are linear, so
 * y converts between them by scaling alone, without a logarithm. Integer results are cut by
 * truncateToInt32, so a round trip may not return the same integer.
 */
#include "core/coordinate_transformer.hpp"

#include <cmath>
#include <limits>

#include "core/geodesic_distance.hpp"

namespace {

// Truncation towards zero; values no 32-bit integer can hold (the poles, NaN) saturate instead of
// being undefined.
int32_t truncateToInt32(double value) {
  // Has to come first: NaN fails both comparisons below and would reach the cast.
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return int32_t(value);
}

// The Mercator ordinate in degrees.
double mercatorDegrees(double latitude) {
  // The equator gives log(tan(45°)) = 0, and north is positive. At -90 the logarithm is minus
  // infinity, which the callers' truncation saturates.
  return std::log(std::tan((latitude + 90) * CoordinateTransformer::kHalfPiOver180)) /
         CoordinateTransformer::kPiOver180;
}

}  // namespace

int32_t CoordinateTransformer::longitudeToClientX(double longitude) {
  // Longitude -180 gives 0, 0 gives 134217728 and 180 gives 268435456, the full world size.
  return truncateToInt32((longitude + 180) / 360 * kClientWorldSize);
}

int32_t CoordinateTransformer::latitudeToClientY(double latitude) {
  return truncateToInt32((180 - mercatorDegrees(latitude)) / 360 * kClientWorldSize);
}

// The factor 360.0 makes the product a double; in 32-bit integers it would overflow for x above
// about 5.9 million.
double CoordinateTransformer::clientXToLongitude(int32_t x) { return x * 360.0 * kInverseClientWorldSize - 180; }

double CoordinateTransformer::clientYToLatitude(int32_t y) {
  // At y = 134217728 the exponent is 0, atan(1) is 45 degrees, and the doubled angle less 90 gives
  // latitude 0.
  return std::atan(std::exp((180 - y * 360.0 * kInverseClientWorldSize) * kPiOver180)) / kHalfPiOver180 - 90;
}

int32_t CoordinateTransformer::longitudeToServerX(double longitude) {
  return truncateToInt32(longitude * kServerUnitsPerDegree);
}

int32_t CoordinateTransformer::latitudeToServerY(double latitude) {
  return truncateToInt32(mercatorDegrees(latitude) * kServerUnitsPerDegree);
}

double CoordinateTransformer::serverXToLongitude(int32_t x) { return x / kServerUnitsPerDegree; }

double CoordinateTransformer::serverYToLatitude(int32_t y) {
  return std::atan(std::exp(y / kServerUnitsPerDegree * kPiOver180)) / kHalfPiOver180 - 90;
}

int32_t CoordinateTransformer::serverToClientX(int32_t x) {
  return longitudeToClientX(x / kServerUnitsPerDegree);
}

int32_t CoordinateTransformer::serverToClientY(int32_t y) {
  return truncateToInt32((180 - y / kServerUnitsPerDegree) / 360 * kClientWorldSize);
}

int32_t CoordinateTransformer::clientToServerX(int32_t x) {
  return truncateToInt32(clientXToLongitude(x) * kServerUnitsPerDegree);
}

int32_t CoordinateTransformer::clientToServerY(int32_t y) {
  return truncateToInt32((180 - y * 360.0 * kInverseClientWorldSize) * kServerUnitsPerDegree);
}

_ZGMapPoint CoordinateTransformer::coordinateToClientPoint(_ZGLocationCoordinate2D coordinate) {
  return {longitudeToClientX(coordinate.longitude), latitudeToClientY(coordinate.latitude)};
}

_ZGLocationCoordinate2D CoordinateTransformer::clientPointToCoordinate(_ZGMapPoint point) {
  return {clientXToLongitude(point.x), clientYToLatitude(point.y)};
}

double CoordinateTransformer::distanceBetweenClientPoint1(_ZGMapPoint point1, _ZGMapPoint point2) {
  // Latitude is passed before longitude, the reverse of a point's x, y order.
  return geodesicDistanceMeters(clientYToLatitude(point1.y), clientXToLongitude(point1.x),
                                clientYToLatitude(point2.y), clientXToLongitude(point2.x));
}
