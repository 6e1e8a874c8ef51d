/*
 * Turns two positions in degrees into metres along the WGS-84 ellipsoid. geodesicDistanceMeters
 * refines the longitude difference on an auxiliary sphere until it settles, then corrects the
 * resulting arc for the flattening. A pair that has not settled after 200 rounds is measured by
 * greatCircleMeters instead. No state is kept between calls.
 */
#include "core/geodesic_distance.hpp"

#include <cmath>

namespace {

constexpr double kSemiMajorAxis = 6378137.0;
constexpr double kFlattening = 1 / 298.257223563;
constexpr double kSemiMinorAxis = kSemiMajorAxis * (1 - kFlattening);
constexpr double kRadiansPerDegree = M_PI / 180;
constexpr double kMeanRadius = 6371008.8;

// Haversine form, with angles in radians. Rounding can push the root slightly above 1 for opposite
// points, where asin would give NaN, hence the cap at 1.0.
double greatCircleMeters(double phi1, double lambda1, double phi2, double lambda2) {
  const double dPhi = phi2 - phi1;
  const double dLambda = lambda2 - lambda1;
  const double h = std::sin(dPhi / 2) * std::sin(dPhi / 2) +
                   std::cos(phi1) * std::cos(phi2) * std::sin(dLambda / 2) * std::sin(dLambda / 2);
  return 2 * kMeanRadius * std::asin(std::min(1.0, std::sqrt(h)));
}

}  // namespace

// Vincenty's inverse formula; nearly antipodal points, where it does not converge, fall back to
// the great circle on the mean sphere.
double geodesicDistanceMeters(double latitude1, double longitude1, double latitude2, double longitude2) {
  if (!std::isfinite(latitude1) || !std::isfinite(longitude1) || !std::isfinite(latitude2) ||
      !std::isfinite(longitude2)) {
    return NAN;
  }
  const double phi1 = latitude1 * kRadiansPerDegree;
  const double phi2 = latitude2 * kRadiansPerDegree;
  // The difference may exceed half a turn: 179 to -179 gives -358 degrees. It enters the geometry
  // only through sin and cos, so it counts as 2 degrees.
  const double L = (longitude2 - longitude1) * kRadiansPerDegree;
  const double U1 = std::atan((1 - kFlattening) * std::tan(phi1));
  const double U2 = std::atan((1 - kFlattening) * std::tan(phi2));
  const double sinU1 = std::sin(U1), cosU1 = std::cos(U1);
  const double sinU2 = std::sin(U2), cosU2 = std::cos(U2);

  double lambda = L;
  double sinSigma = 0, cosSigma = 0, sigma = 0, cosSqAlpha = 0, cos2SigmaM = 0;
  for (int iteration = 0; iteration < 200; ++iteration) {
    const double sinLambda = std::sin(lambda), cosLambda = std::cos(lambda);
    const double a = cosU2 * sinLambda;
    const double b = cosU1 * sinU2 - sinU1 * cosU2 * cosLambda;
    sinSigma = std::sqrt(a * a + b * b);
    if (sinSigma == 0) return 0;  // the same point
    cosSigma = sinU1 * sinU2 + cosU1 * cosU2 * cosLambda;
    sigma = std::atan2(sinSigma, cosSigma);
    const double sinAlpha = cosU1 * cosU2 * sinLambda / sinSigma;
    cosSqAlpha = 1 - sinAlpha * sinAlpha;
    // Along the equator sinU1, sinU2 and cosSqAlpha are all 0 and the quotient would be 0/0. Zero
    // does no harm there, because C and uSq vanish as well.
    cos2SigmaM = cosSqAlpha != 0 ? cosSigma - 2 * sinU1 * sinU2 / cosSqAlpha : 0;
    const double C = kFlattening / 16 * cosSqAlpha * (4 + kFlattening * (4 - 3 * cosSqAlpha));
    const double previous = lambda;
    lambda = L + (1 - C) * kFlattening * sinAlpha *
                     (sigma + C * sinSigma * (cos2SigmaM + C * cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM)));
    // The tolerance is in radians; 1e-12 of the semi-major axis is about 0.006 mm.
    if (std::fabs(lambda - previous) < 1e-12) {
      const double uSq = cosSqAlpha * (kSemiMajorAxis * kSemiMajorAxis - kSemiMinorAxis * kSemiMinorAxis) /
                         (kSemiMinorAxis * kSemiMinorAxis);
      const double A = 1 + uSq / 16384 * (4096 + uSq * (-768 + uSq * (320 - 175 * uSq)));
      const double B = uSq / 1024 * (256 + uSq * (-128 + uSq * (74 - 47 * uSq)));
      const double deltaSigma =
          B * sinSigma *
          (cos2SigmaM + B / 4 *
                            (cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM) -
                             B / 6 * cos2SigmaM * (-3 + 4 * sinSigma * sinSigma) *
                                 (-3 + 4 * cos2SigmaM * cos2SigmaM)));
      return kSemiMinorAxis * A * (sigma - deltaSigma);
    }
  }
  // Takes the geographic latitudes, not the reduced U1 and U2.
  return greatCircleMeters(phi1, longitude1 * kRadiansPerDegree, phi2, longitude2 * kRadiansPerDegree);
}
