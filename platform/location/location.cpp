#include "platform/location/location.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform {
namespace {

constexpr double kEarthMeanRadiusMeters = 6371009.0;

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

}  // namespace

bool isValidCoordinate(LocationCoordinate c) {
  return std::isfinite(c.latitude) && std::isfinite(c.longitude) && std::abs(c.latitude) <= 90 &&
         std::abs(c.longitude) <= 180;
}

double distanceMetersBetween(LocationCoordinate from, LocationCoordinate to) {
  const double lat1 = radians(from.latitude);
  const double lat2 = radians(to.latitude);
  const double dLat = lat2 - lat1;
  const double dLon = radians(to.longitude - from.longitude);
  const double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
                   std::cos(lat1) * std::cos(lat2) * std::sin(dLon / 2) * std::sin(dLon / 2);
  return 2 * kEarthMeanRadiusMeters * std::asin(std::min(1.0, std::sqrt(a)));
}

double bearingDegreesBetween(LocationCoordinate from, LocationCoordinate to) {
  const double lat1 = radians(from.latitude);
  const double lat2 = radians(to.latitude);
  const double dLon = radians(to.longitude - from.longitude);
  const double y = std::sin(dLon) * std::cos(lat2);
  const double x = std::cos(lat1) * std::sin(lat2) - std::sin(lat1) * std::cos(lat2) * std::cos(dLon);
  double degrees = std::atan2(y, x) * 180.0 / std::numbers::pi;
  if (degrees < 0) degrees += 360;
  return degrees >= 360 ? 0 : degrees;
}

double Location::distanceFromLocation(const Location& other) const {
  return distanceMetersBetween(coordinate_, other.coordinate_);
}

}  // namespace platform
