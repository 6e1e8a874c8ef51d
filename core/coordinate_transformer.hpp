#pragma once
// Conversions between client world units (_ZGMapPoint), server units (integer spherical-Mercator
// metres, y northward) and degrees. Stateless; any thread. Integer results are truncated towards
// zero.
#include <cstdint>

#include "core/zg_map_point.hpp"

class CoordinateTransformer {
 public:
  // The spherical Mercator half circumference, 20037508.34 m, over 180 degrees.
  static constexpr double kServerUnitsPerDegree = 111319.49077777778;
  static constexpr double kHalfPiOver180 = 0.008726646259971648;  // π / 360
  static constexpr double kPiOver180 = 0.017453292519943295;
  static constexpr double kInverseClientWorldSize = 3.725290298461914e-9;  // 1 / 2^28
  static constexpr double kClientWorldSize = 268435456.0;                 // 2^28

  static int32_t longitudeToClientX(double longitude);
  static int32_t latitudeToClientY(double latitude);
  static double clientXToLongitude(int32_t x);
  static double clientYToLatitude(int32_t y);

  static int32_t longitudeToServerX(double longitude);
  static int32_t latitudeToServerY(double latitude);
  static double serverXToLongitude(int32_t x);
  static double serverYToLatitude(int32_t y);

  static int32_t serverToClientX(int32_t x);
  static int32_t serverToClientY(int32_t y);
  static int32_t clientToServerX(int32_t x);
  static int32_t clientToServerY(int32_t y);

  static _ZGMapPoint coordinateToClientPoint(_ZGLocationCoordinate2D coordinate);
  static _ZGLocationCoordinate2D clientPointToCoordinate(_ZGMapPoint point);

  // Geodesic distance in metres between two client points.
  static double distanceBetweenClientPoint1(_ZGMapPoint point1, _ZGMapPoint point2);
};
