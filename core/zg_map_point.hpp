#pragma once
// The geographic value types every subsystem passes around.
#include <cstdint>

// A map position in client world units: a spherical Mercator plane 2^28 units wide for 360
// degrees, y growing southward.
struct _ZGMapPoint {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const _ZGMapPoint&, const _ZGMapPoint&) = default;
};

// A geographic position in degrees, longitude first (16 bytes, as route point arrays hand them).
struct _ZGLocationCoordinate2D {
  double longitude = 0;
  double latitude = 0;
  friend bool operator==(const _ZGLocationCoordinate2D&, const _ZGLocationCoordinate2D&) = default;
};
static_assert(sizeof(_ZGLocationCoordinate2D) == 16);
