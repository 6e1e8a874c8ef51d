/*
 * Turns pairs of map points into distances, bearings and scene vectors, and angles into compass
 * names.
 */
#include "streetview/engine/sv_map_plane.hpp"

#include <cmath>

namespace {
constexpr double kPi = 3.141592653589793;
constexpr const char* kDirectionNames[8] = {"北", "东北", "东", "东南", "南", "西南", "西", "西北"};
}  // namespace

void SVDistance(double x1, double y1, double x2, double y2, double* out) {
  *out = std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2));
}

void SVCompassBearing(double x1, double y1, double x2, double y2, double* out) {
  const double dx = x2 - x1;
  const double dy = y2 - y1;
  // The angle from the east-west axis, 0 to 90 degrees; the branches below place it in its
  // quadrant. An offset of (1, 1) gives 90 - 45 = 45, and (-1, 1) gives 270 + 45 = 315.
  const double a = std::fabs(std::atan(dy / dx));
  double radians;
  if (dx > 0 && dy > 0) {
    radians = kPi / 2 - a;
  } else if (dx >= 0 && dy <= 0) {
    radians = kPi / 2 + a;
  } else if (dx <= 0 && dy <= 0) {
    radians = 3 * kPi / 2 - a;
  } else {
    radians = 3 * kPi / 2 + a;
  }
  *out = radians * 180 / kPi;
}

void SVHeadingAngle(double x1, double y1, double x2, double y2, double* out) {
  double d = 0;
  SVDistance(x1, y1, x2, y2, &d);
  // asin covers only the northern half, so southward offsets are mirrored below: (-1, -1) gives
  // -45, then 180 + 45 = 225.
  double f = d == 0 ? 0 : std::asin((x2 - x1) / d);
  if (std::isnan(f)) f = 0;
  *out = (y2 - y1 < 0 ? kPi - f : f) * 180 / kPi;
}

void SVGroundVector(double x1, double y1, double x2, double y2, float out[3]) {
  out[0] = static_cast<float>(x1 - x2);
  out[1] = 0;
  out[2] = -static_cast<float>(y1 - y2);
}

const char* SVDirectionName(float angle, int* sector) {
  if (angle < 0) angle += 360;
  for (int i = 0; i < 8; ++i) {
    if (angle >= 45 * i - 22 && angle < 45 * i + 23) {
      if (sector) *sector = i;
      return kDirectionNames[i];
    }
  }
  // North's sector starts at -22, but negative angles were raised by 360, so 338 up to 360 matches
  // nothing above and ends here.
  if (sector) *sector = 0;
  return kDirectionNames[0];
}
